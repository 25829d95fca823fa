"""Files that cannot be read, inputs of the wrong kind, the default path, and sharing between threads."""

import ipaddress
import os
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import ornavo


def test_missing_file_raises_database_error_with_name_and_message(tmp_path):
    path = str(tmp_path / "absent.ip4")
    with pytest.raises(ornavo.DatabaseError) as raised:
        ornavo.Database(path)
    error = raised.value
    assert isinstance(error, OSError)
    assert error.filename == path
    assert error.strerror
    assert str(error) == f"{path}: cannot read the database: {error.strerror}"


@pytest.mark.parametrize("damage", ["truncated", "garbage", "empty"])
def test_damaged_file_raises_the_loaders_message(cli, database_path, tmp_path, damage):
    body = open(database_path, "rb").read()
    damaged = {"truncated": body[: len(body) // 2], "garbage": b"IPBB" + bytes(range(256)) * 8, "empty": b""}[damage]
    path = tmp_path / f"{damage}.ip4"
    path.write_bytes(damaged)
    with pytest.raises(ornavo.DatabaseError) as raised:
        ornavo.Database(path)
    # The same message ornavo-cli gives for the same file.
    run = subprocess.run([cli, "--db", str(path), "info"], capture_output=True, text=True)
    assert run.returncode == 2
    assert run.stderr.strip() == f"ornavo-cli: {path}: cannot read the database: {raised.value.strerror}"


@pytest.mark.parametrize(
    "addresses",
    [
        np.array([True, False]),
        np.array([1.0], dtype=np.float64),
        np.array([[1, 2]], dtype=np.uint32),
        np.array([[1, 2]], dtype=np.int64),
        pd.Series([1.0, 2.0]),
        "8.8.8.8",
        b"8.8.8.8",
        ipaddress.IPv4Address("8.8.8.8"),
        [1.5, "8.8.8.8"],
        ["8.8.8.8", 134744072],
        ["8.8.8.8", object()],
    ],
    ids=["bool", "float64", "2-d uint32", "2-d int64", "float Series", "one str", "one bytes", "one address",
         "a float", "an int", "an object"],
)
def test_wrong_kind_of_input_raises_type_error(database, addresses):
    with pytest.raises(TypeError):
        database.locate(addresses)


def test_missing_values_are_rows_not_located(database):
    frame = database.locate(["8.8.8.8", None, float("nan"), "not an address", "", "\ud800"])
    assert len(frame) == 6
    assert frame["input"].iloc[1] is None
    assert list(frame["located"])[1:] == [False] * 5
    assert frame.iloc[1:][["address", "code", "registry", "first", "last", "date", "country"]].isna().all().all()


def test_every_form_of_texts_and_missing_values_gives_the_same_rows(database):
    texts = ["193.0.6.139", "10.1", "2001:db8::1", "junk", "8.8.8.8", "1.1.1.1"]
    want = database.locate(texts).drop(columns="input")
    mixed = np.array(texts[:3] + [None, float("nan"), pd.NA], dtype=object)
    forms = {
        "object Series": pd.Series(texts, dtype=object),
        "string Series": pd.Series(texts, dtype="string"),
        "object array": np.array(texts, dtype=object),
        "str array": np.array(texts),
        "strided object array": np.array([t for text in texts for t in (text, "x")], dtype=object)[::2],
        "tuple": tuple(texts),
    }
    for name, addresses in forms.items():
        got = database.locate(addresses).drop(columns="input")
        assert got.equals(want), name
    # None, NaN and pandas.NA alike are missing addresses, in a list, an array or a Series.
    for addresses in (list(mixed), mixed, pd.Series(mixed), pd.Series(mixed, dtype="string")):
        frame = database.locate(addresses)
        assert frame["located"].tolist()[3:] == [False] * 3
        assert frame.iloc[3:, 1:8].isna().all().all()
        # As objects: the categories differ with the rows met.
        assert frame.iloc[:3, 1:].astype(object).equals(want.iloc[:3].astype(object))


def test_empty_inputs_give_an_empty_frame(database):
    assert len(database.locate([])) == 0
    assert len(database.locate(np.array([], dtype=np.uint32))) == 0


def test_environment_names_the_default_and_a_path_wins_over_it(database_path, tmp_path):
    script = (
        "import ornavo, sys\n"
        "print(ornavo.default_database_path())\n"
        "print(ornavo.Database().path)\n"
        "try:\n"
        f"    ornavo.Database({str(tmp_path / 'other.ip4')!r})\n"
        "except ornavo.DatabaseError as e:\n"
        "    print(e.filename)\n"
    )
    env = dict(os.environ, ORNAVO_DB=database_path)
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    assert run.stdout.split("\n")[:3] == [database_path, database_path, str(tmp_path / "other.ip4")]
    del env["ORNAVO_DB"]
    run = subprocess.run([sys.executable, "-c", "import ornavo; print(ornavo.default_database_path())"],
                         env=env, capture_output=True, text=True, check=True)
    # Without ORNAVO_DB: the database beside the ornavo-cli of this build.
    assert run.stdout.strip() == os.path.join(os.path.dirname(os.environ["ORNAVO_CLI"]), "country.ip4")


def test_threads_share_one_database(database):
    rng = np.random.default_rng(3)
    batches = [rng.integers(0, 1 << 32, size=50_000, dtype=np.uint64).astype(np.uint32) for _ in range(4)]
    alone = [database.locate(batch) for batch in batches]
    together = [None] * len(batches)

    def work(i):
        for _ in range(3):
            together[i] = database.locate(batches[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(batches))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for a, b in zip(alone, together):
        assert a.equals(b)
