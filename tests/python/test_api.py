"""The module as Python code uses it: single lookups, closing, pickling across processes, the errors of
files that cannot be opened, the kinds of input, fixed categories and the version."""

import concurrent.futures
import ipaddress
import multiprocessing
import operator
import os
import pickle
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import ornavo
from test_locate_matches_cli import generated_addresses

FIELDS = ["address", "code", "registry", "first", "last", "date", "country"]


def row_of(frame, i):
    """Row i of a locate frame as lookup gives it: None when not located, else its fields."""
    row = frame.iloc[i]
    if not row["located"]:
        return None
    return tuple(int(row[name]) if name == "date" else row[name] for name in FIELDS)


# --- lookup -----------------------------------------------------------------------------------------


def test_lookup_equals_the_row_of_locate(database, database_path):
    inputs = generated_addresses(database_path, count=3000, seed=7)
    frame = database.locate(inputs)
    for i, text in enumerate(inputs):
        location = database.lookup(text)
        assert location == row_of(frame, i), text
        if location is not None:
            assert isinstance(location, ornavo.Location)
            assert location._fields == tuple(FIELDS)
    assert 0.2 < frame["located"].mean() < 0.95


@pytest.mark.parametrize("missing", [None, float("nan"), pd.NA, "", "not an address", "example.org", "\ud800"])
def test_lookup_of_no_address_is_none(database, missing):
    assert database.lookup(missing) is None


def test_lookup_takes_bytes_and_ipaddress_objects(database):
    for text in ["193.0.6.139", "41.0.0.1", "2001:67c:2e8::1", "::ffff:200.1.1.1"]:
        want = database.lookup(text)
        assert want is not None, text
        assert database.lookup(text.encode()) == want
        assert database.lookup(ipaddress.ip_address(text)) == want
    assert database.lookup(ipaddress.ip_address("::ffff:200.1.1.1")).address == "200.1.1.1"


@pytest.mark.parametrize("wrong", [134744072, 1.5, object(), ["41.0.0.1"]], ids=["int", "float", "object", "list"])
def test_lookup_of_another_object_is_type_error(database, wrong):
    with pytest.raises(TypeError, match="the address is a"):
        database.lookup(wrong)


def test_locate_of_one_address_points_to_lookup(database):
    for one in ["41.0.0.1", b"41.0.0.1", ipaddress.ip_address("41.0.0.1")]:
        with pytest.raises(TypeError, match="lookup takes one"):
            database.locate(one)


# --- closing ----------------------------------------------------------------------------------------


def test_context_manager_closes_and_later_calls_raise_value_error(database_path):
    with ornavo.Database(database_path) as db:
        assert not db.closed
        assert db.lookup("41.0.0.1") is not None
    assert db.closed
    assert "closed" in repr(db)
    calls = [
        lambda: db.lookup("41.0.0.1"),
        lambda: db.locate(["41.0.0.1"]),
        lambda: db.list("US"),
        lambda: db.info(),
        lambda: db.categories(),
        lambda: pickle.dumps(db),
        lambda: db.__enter__(),
    ]
    for call in calls:
        with pytest.raises(ValueError, match=r"ornavo.Database\('.*country.ip4'\) is closed"):
            call()
    db.close()  # twice: nothing happens


def test_close_keeps_frames_already_made(database_path):
    db = ornavo.Database(database_path)
    frame = db.locate(["41.0.0.1", "2a00:1450::1"])
    copy = frame.copy(deep=True)
    db.close()
    del db
    assert frame.equals(copy)
    assert frame["code"].cat.categories.size > 100


def test_context_manager_closes_on_an_exception(database_path):
    with pytest.raises(KeyError):
        with ornavo.Database(database_path) as db:
            db.list("no such country")
    assert db.closed


# --- errors -----------------------------------------------------------------------------------------


def test_missing_file_is_file_not_found_error_and_database_error(tmp_path):
    path = str(tmp_path / "absent.ip4")
    with pytest.raises(FileNotFoundError) as raised:
        ornavo.Database(path)
    error = raised.value
    assert isinstance(error, ornavo.DatabaseError) and isinstance(error, ornavo.DatabaseNotFoundError)
    assert error.errno == 2 and error.filename == path
    assert str(error) == f'{path}: cannot read the database: Cannot open file "{path}". No such file or directory'


def test_unreadable_file_is_permission_error(database_path, tmp_path_factory):
    folder = tmp_path_factory.mktemp("unreadable")
    folder.chmod(0o755)
    path = folder / "unreadable.ip4"
    path.write_bytes(open(database_path, "rb").read())
    path.chmod(0)
    check = (
        "import ornavo, sys\n"
        "try:\n"
        "    ornavo.Database(sys.argv[1])\n"
        "except ornavo.DatabasePermissionError as error:\n"
        "    assert isinstance(error, PermissionError) and isinstance(error, ornavo.DatabaseError)\n"
        "    print(error.errno, error.filename)\n"
    )
    command = [sys.executable, "-c", check, str(path)]
    if os.geteuid() == 0:
        # root reads any file: the check runs as nobody, where the module can be imported by nobody.
        if shutil.which("setpriv") is None:
            pytest.skip("running as root without setpriv: every file is readable")
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *command]
        for parent in [folder.parent, folder.parent.parent]:
            parent.chmod(parent.stat().st_mode | 0o055)
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0 and "No module named" in run.stderr:
        pytest.skip(f"the module cannot be imported by nobody: {run.stderr.strip().splitlines()[-1]}")
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["13", str(path)]


def test_folder_and_damaged_file_are_database_errors_of_the_base_kind(tmp_path):
    with pytest.raises(ornavo.DatabaseError) as raised:
        ornavo.Database(tmp_path)
    assert type(raised.value) is ornavo.DatabaseError and raised.value.errno == 21  # EISDIR
    damaged = tmp_path / "damaged.ip4"
    damaged.write_bytes(b"IPBB" + bytes(64))
    with pytest.raises(ornavo.DatabaseError) as raised:
        ornavo.Database(damaged)
    assert type(raised.value) is ornavo.DatabaseError and raised.value.errno is None


@pytest.mark.parametrize(
    "path, message",
    [("", "empty path"), (b"", "empty path"), ("a\0/tmp/x.ip4", "embedded null byte"),
     (b"a\0/tmp/x.ip4", "embedded null byte")],
)
def test_empty_path_and_embedded_nul_are_value_errors(tmp_path, monkeypatch, path, message):
    # A NUL would cut the path short: "a" in the current folder must not be opened.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a").write_bytes(b"")
    with pytest.raises(ValueError, match=message):
        ornavo.Database(path)
    # As open() refuses the NUL.
    if "\0" in os.fsdecode(path):
        with pytest.raises(ValueError, match=message):
            open(path)


@pytest.mark.parametrize(
    "error",
    [
        ornavo.DatabaseError("/x/country.ip4", "The file /x/country.ip4 is not valid", None),
        ornavo.DatabaseNotFoundError("/x/country.ip4", 'Cannot open file "/x/country.ip4". No such file', 2),
        ornavo.DatabasePermissionError("/x/country.ip4", 'Cannot open file "/x/country.ip4". Permission', 13),
    ],
    ids=["base", "not found", "permission"],
)
def test_errors_pickle_with_type_message_and_path(error):
    back = pickle.loads(pickle.dumps(error))
    assert type(back) is type(error)
    assert (back.filename, back.strerror, back.errno, str(back)) == (error.filename, error.strerror, error.errno,
                                                                     str(error))


# --- pickling across processes ----------------------------------------------------------------------


def test_database_pickles_as_its_path_and_reopens(database_path, database):
    data = pickle.dumps(database)
    assert len(data) < 500  # the path, not the loaded file
    back = pickle.loads(data)
    assert back.path == database_path and not back.closed
    texts = ["41.0.0.1", "2a00:1450::1", "193.0.6.139", "junk"]
    assert back.locate(texts).equals(database.locate(texts))
    # Two unpickled copies in one process share the loaded file; closing one leaves the other.
    again = pickle.loads(data)
    assert again._loaded is back._loaded
    back.close()
    assert again.lookup("41.0.0.1") == database.lookup("41.0.0.1")


def test_a_relative_path_pickles_as_absolute(database_path, tmp_path, monkeypatch):
    monkeypatch.chdir(os.path.dirname(database_path))
    database = ornavo.Database("country.ip4")
    assert database.path == "country.ip4"
    monkeypatch.chdir(tmp_path)
    back = pickle.loads(pickle.dumps(database))
    assert back.path == database_path
    assert back.lookup("41.0.0.1") == database.lookup("41.0.0.1")


def test_unpickling_loads_again_a_file_that_changed(database_path, tmp_path):
    path = tmp_path / "country.ip4"
    path.write_bytes(open(database_path, "rb").read())
    data = pickle.dumps(ornavo.Database(path))
    first = pickle.loads(data)
    os.utime(path, ns=(0, 0))
    assert pickle.loads(data)._loaded is not first._loaded
    path.unlink()
    with pytest.raises(FileNotFoundError):
        pickle.loads(data)


@pytest.fixture(scope="module")
def pool():
    # spawn: each worker is a new interpreter that imports ornavo itself, as on any platform.
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as executor:
        yield executor


def test_process_pool_takes_a_database_and_gives_its_frames(pool, database):
    texts = ["41.0.0.1", "2a00:1450::1", None, "x", "193.0.6.139"]
    frames = list(pool.map(operator.methodcaller("locate", texts), [database, database]))
    for frame in frames:
        assert frame.equals(database.locate(texts))
        assert frame["code"].dtype == database.locate(texts)["code"].dtype
    lookups = list(pool.map(database.lookup, texts))
    assert lookups == [database.lookup(text) for text in texts]


def test_process_pool_gives_back_the_open_error_as_itself(pool, tmp_path):
    path = str(tmp_path / "absent.ip4")
    future = pool.submit(ornavo.Database, path)
    with pytest.raises(ornavo.DatabaseNotFoundError) as raised:
        future.result(timeout=120)
    assert raised.value.filename == path and raised.value.errno == 2
    # The pool survives it.
    assert pool.submit(operator.add, 1, 2).result(timeout=120) == 3
    damaged = tmp_path / "damaged.ip4"
    damaged.write_bytes(b"IPBB" + bytes(64))
    with pytest.raises(ornavo.DatabaseError) as raised:
        pool.submit(ornavo.Database, str(damaged)).result(timeout=120)
    assert "not valid" in raised.value.strerror


# --- inputs -----------------------------------------------------------------------------------------

TEXTS = ["193.0.6.139", "41.0.0.1", "2001:67c:2e8::1", "10.1", "junk", "1.1.1.1", "::ffff:200.1.1.1"]


def expected_rows(database, texts):
    """The frame of texts without the input column: what every other form of the same addresses gives."""
    return database.locate(list(texts)).drop(columns="input")


def test_categorical_and_object_inputs_give_the_rows_of_texts(database):
    want = expected_rows(database, TEXTS + [None])
    forms = {
        "categorical": pd.Series(TEXTS + [None], dtype="category"),
        "categorical, unused categories": pd.Series(pd.Categorical(TEXTS + [None], categories=TEXTS + ["9.9.9.9"])),
        "categorical index": pd.CategoricalIndex(TEXTS + [None]),
        "bytes list": [t.encode() for t in TEXTS] + [None],
        "ipaddress objects": [ipaddress.ip_address(t) if t not in ("junk", "10.1") else t for t in TEXTS] + [None],
        "mixed object array": np.array([TEXTS[0].encode(), ipaddress.ip_address(TEXTS[1])] + TEXTS[2:] + [pd.NA],
                                       dtype=object),
        "mixed categorical": pd.Series([TEXTS[0].encode(), ipaddress.ip_address(TEXTS[1])] + TEXTS[2:] + [None],
                                       dtype="category"),
    }
    for name, addresses in forms.items():
        got = database.locate(addresses)
        assert got.drop(columns="input").reset_index(drop=True).equals(want), name
    # An address as written in an object is a str in the address column, whatever the object was.
    frame = database.locate([b"41.0.0.1", ipaddress.ip_address("2001:67c:2e8::1")])
    assert frame["address"].tolist() == ["41.0.0.1", "2001:67c:2e8::1"]
    assert frame["input"].tolist() == [b"41.0.0.1", ipaddress.ip_address("2001:67c:2e8::1")]


def test_numpy_bytes_array_gives_the_rows_of_texts(database):
    assert database.locate(np.array([t.encode() for t in TEXTS])).drop(columns="input").equals(
        expected_rows(database, TEXTS))


def test_string_pyarrow_series_gives_the_rows_of_texts(database):
    pytest.importorskip("pyarrow", reason="pyarrow is not installed (Debian has no python3-pyarrow here)")
    got = database.locate(pd.Series(TEXTS + [None], dtype="string[pyarrow]"))
    assert got.drop(columns="input").equals(expected_rows(database, TEXTS + [None]))


NUMBERS = [0x29000001, 0xC100068B, 0, 0xFFFFFFFF, 0x01010101]


def expected_numbers(database, values, missing):
    """The rows of the uint32 addresses values, with the rows where missing is True not located."""
    frame = database.locate(np.array(values, dtype=np.uint32)).drop(columns="input")
    frame["address"] = pd.array(frame["address"], dtype="UInt32")
    for name in ["code", "registry", "country"]:
        frame.loc[missing, name] = np.nan
    for name in ["address", "first", "last", "date"]:
        frame.loc[missing, name] = pd.NA
    frame.loc[missing, "located"] = False
    return frame


@pytest.mark.parametrize(
    "make, missing",
    [
        (lambda: np.array(NUMBERS + [-1, 1 << 32, 1 << 40], dtype=np.int64), [False] * 5 + [True] * 3),
        (lambda: pd.Series(NUMBERS + [-5, 1 << 33], dtype=np.int64), [False] * 5 + [True] * 2),
        (lambda: pd.Series(NUMBERS + [None], dtype="UInt32"), [False] * 5 + [True]),
        (lambda: pd.Series(NUMBERS + [None, -1, 1 << 32], dtype="Int64"), [False] * 5 + [True] * 3),
        (lambda: pd.array(NUMBERS + [None], dtype="UInt64"), [False] * 5 + [True]),
        (lambda: np.array([1, 2, 65535], dtype=np.uint16), [False] * 3),
        (lambda: np.ma.masked_array(np.array(NUMBERS, dtype=np.uint32), mask=[0, 1, 0, 1, 0]),
         [False, True, False, True, False]),
        (lambda: np.ma.masked_array(np.array(NUMBERS + [-1], dtype=np.int64), mask=[1, 0, 0, 0, 0, 0]),
         [True] + [False] * 4 + [True]),
    ],
    ids=["int64 array", "int64 Series", "UInt32", "Int64", "UInt64 array", "uint16", "masked uint32", "masked int64"],
)
def test_integer_inputs_outside_the_range_or_missing_are_rows_not_located(database, make, missing):
    addresses = make()
    raw = np.ma.getdata(addresses) if isinstance(addresses, np.ma.MaskedArray) else addresses
    values = [0 if v is None or v is pd.NA else int(v) for v in list(raw)]
    in_range = [v if 0 <= v <= 0xFFFFFFFF else 0 for v in values]
    want = expected_numbers(database, in_range, missing)
    got = database.locate(addresses)
    assert str(got["address"].dtype) == "UInt32"
    assert got.drop(columns="input").equals(want)
    assert got["located"].tolist()[: len(NUMBERS)] != [False] * len(NUMBERS) or all(missing)


def test_masked_object_and_text_arrays_treat_masked_entries_as_missing(database):
    for array in (np.array(TEXTS, dtype=object), np.array(TEXTS)):
        masked = np.ma.masked_array(array, mask=[i % 2 == 0 for i in range(len(TEXTS))])
        got = database.locate(masked)
        want = expected_rows(database, [None if i % 2 == 0 else t for i, t in enumerate(TEXTS)])
        assert got.drop(columns="input").equals(want)
        assert got["input"].tolist() == [None if i % 2 == 0 else t for i, t in enumerate(TEXTS)]
    # "41.0.0.1" is located unmasked and not when masked.
    assert database.locate(np.ma.masked_array(np.array(["41.0.0.1"], dtype=object), mask=[True]))["located"].tolist() == [False]
    assert database.locate(np.ma.masked_array(np.array(["41.0.0.1"], dtype=object), mask=[False]))["located"].tolist() == [True]


def test_uint32_input_column_is_a_copy(database):
    values = np.array(NUMBERS, dtype=np.uint32)
    frame = database.locate(values)
    values[:] = 7
    assert frame["input"].tolist() == NUMBERS
    assert frame["address"].tolist() == NUMBERS
    assert frame["address"].dtype == np.uint32
    series = pd.Series(NUMBERS, dtype="UInt32")
    frame = database.locate(series)
    series[:] = 7
    assert frame["input"].tolist() == NUMBERS


# --- categories -------------------------------------------------------------------------------------


def test_categories_are_the_databases_whole_fixed_set(database):
    a = database.locate(["41.0.0.1"])
    b = database.locate(["193.0.6.139", "2a00:1450::1", "junk"])
    numbers = database.locate(np.array([0x29000001], dtype=np.uint32))
    empty = database.locate([])
    dtypes = database.categories()
    for name in ["code", "registry", "country"]:
        for frame in (a, b, numbers, empty):
            assert frame[name].dtype == dtypes[name], name
        categories = list(dtypes[name].categories)
        assert categories == sorted(categories) and len(set(categories)) == len(categories)
    both = pd.concat([a, b, numbers, empty], ignore_index=True)
    for name in ["code", "registry", "country"]:
        assert both[name].dtype == "category", name
    assert both["code"].tolist()[:3] == [a["code"][0], b["code"][0], b["code"][1]]
    info = database.info()
    assert len(dtypes["registry"].categories) >= len(info["segments_per_registry"])
    assert set(dtypes["registry"].categories) >= set(info["segments_per_registry"])
    # Every country of the database is a category, named as the rows name it.
    assert {name for _, _, name in info["countries_by_addresses"]} <= set(dtypes["country"].categories)
    assert {code for code, _, _ in info["countries_by_addresses"]} <= set(dtypes["code"].categories)


def test_categories_hold_every_text_the_rows_show(database, database_path):
    frame = database.locate(generated_addresses(database_path, count=20_000, seed=3))
    for name in ["code", "registry", "country"]:
        shown = frame[name].dropna()
        assert len(shown) > 1000
        assert set(shown.astype(str)) <= set(frame[name].cat.categories)


def test_both_ways_of_making_the_frame_agree(database):
    texts = ["41.0.0.1", None, "2a00:1450::1", "x"]
    columns = database._loaded.core.locate_texts(texts)
    fast = ornavo._frame(database._loaded, columns, columns["input"])
    plain = ornavo._frame(database._loaded, columns, columns["input"], assemble=ornavo._frame_of_series)
    assert fast.equals(plain) and list(fast.dtypes) == list(plain.dtypes)
    assert fast._mgr.nblocks == len(ornavo.COLUMNS)


# --- version ----------------------------------------------------------------------------------------


def test_version_is_the_clis(cli):
    run = subprocess.run([cli, "--version"], capture_output=True, text=True, check=True)
    assert run.stdout.split() == ["ornavo-cli", ornavo.__version__]
    assert ornavo.__version__.count(".") == 2
