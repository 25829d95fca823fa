"""Database.locate gives, row for row, the fields of ornavo-cli locate --format tsv --no-resolve."""

import ipaddress
import random
import subprocess

import numpy as np
import pandas as pd

FIELDS = ["input", "address", "code", "registry", "first", "last", "date", "country"]


def generated_addresses(database_path, count=100_000, seed=20261215):
    """count inputs from a fixed seed: IPv4 and IPv6 addresses, most of them inside the database's own
    segments, with the forms locate takes (short IPv4 forms, upper case and mapped IPv6) and some texts
    that are no address."""
    rng = random.Random(seed)
    out = []
    for i in range(count):
        kind = i % 10
        if kind < 5:
            out.append(str(ipaddress.IPv4Address(rng.getrandbits(32))))
        elif kind < 8:
            # three in ten IPv6: mostly in 2000::/3, where the registries delegate
            value = (0b001 << 125) | rng.getrandbits(125) if kind < 7 else rng.getrandbits(128)
            text = str(ipaddress.IPv6Address(value))
            out.append(text.upper() if rng.random() < 0.2 else text)
        elif kind == 8:
            forms = [
                lambda: f"{rng.randrange(256)}.{rng.randrange(1 << 24)}",
                lambda: f"::ffff:{ipaddress.IPv4Address(rng.getrandbits(32))}",
                lambda: f"0x{rng.randrange(256):02X}.{rng.randrange(256)}.{rng.randrange(65536)}",
                lambda: f"{ipaddress.IPv6Address(rng.getrandbits(128)).exploded}",
            ]
            out.append(rng.choice(forms)())
        else:
            bad = ["1.2.3.400", "foo..bar", "2001:db8::g", "::ffff:1.2.3", "example.org", "-", "1.2.3.4:80",
                   "caf\u00e9.example", "256.1.1.1", "2001:db8::1%eth0"]
            out.append(rng.choice(bad))
    return out


def cli_rows(cli, database_path, inputs):
    run = subprocess.run([cli, "--db", database_path, "locate", "--no-resolve", "--format", "tsv"],
                         input="\n".join(inputs) + "\n", capture_output=True, text=True, encoding="utf-8")
    assert run.returncode in (0, 1), run.stderr[-2000:]
    rows = run.stdout.split("\n")
    assert rows[-1] == ""
    return [row.split("\t") for row in rows[:-1]]


# Columns that hold addresses: texts, or numbers (host order) for a uint32 input.
ADDRESS_FIELDS = {"address", "first", "last"}


def field_text(name, value):
    """A field as the cli writes it: an address number as its dotted quad, anything else as its str."""
    if name in ADDRESS_FIELDS and not isinstance(value, str):
        return str(ipaddress.IPv4Address(int(value)))
    return str(value)


def frame_rows(frame):
    """The frame's fields as the texts of a tsv row: a missing value is an empty field."""
    texts = frame[FIELDS].astype(object).where(frame[FIELDS].notna(), None)
    return [["" if value is None else field_text(name, value) for name, value in zip(FIELDS, row)]
            for row in texts.itertuples(index=False)]


def test_text_inputs_equal_cli_rows(cli, database_path, database):
    inputs = generated_addresses(database_path)
    expected = cli_rows(cli, database_path, inputs)
    frame = database.locate(inputs)
    assert len(frame) == len(inputs) == len(expected)
    got = frame_rows(frame)
    mismatches = [(i, got[i], expected[i]) for i in range(len(inputs)) if got[i] != expected[i]]
    assert mismatches[:5] == []
    # Not located exactly where the cli left the code empty; a good share of both kinds.
    assert (frame["located"] == np.array([row[2] != "" for row in expected])).all()
    assert 0.2 < frame["located"].mean() < 0.95
    assert frame.loc[frame["address"].str.contains(":", na=False), "located"].any()


def test_uint32_array_equals_cli_rows_of_its_dotted_addresses(cli, database_path, database):
    values = np.random.default_rng(7).integers(0, 1 << 32, size=20_000, dtype=np.uint64).astype(np.uint32)
    values[:3] = [0, 0xFFFFFFFF, 0x08080808]
    dotted = [str(ipaddress.IPv4Address(int(v))) for v in values]
    expected = cli_rows(cli, database_path, dotted)
    frame = database.locate(values)
    assert frame["input"].dtype == np.uint32
    assert (frame["input"].to_numpy() == values).all()
    # Numbers in, numbers out: the address is the number given, first and last are numbers too.
    assert frame["address"].dtype == np.uint32 and (frame["address"].to_numpy() == values).all()
    assert frame["first"].dtype == "UInt32" and frame["last"].dtype == "UInt32"
    got = frame_rows(frame)
    # The input of a uint32 row is the number itself; every other field is the cli's.
    assert [row[1:] for row in got] == [row[1:] for row in expected]


def test_series_keeps_its_index_and_dtypes(database):
    series = pd.Series(["8.8.8.8", None, "2001:db8::1"], index=[10, 20, 30])
    frame = database.locate(series)
    assert list(frame.index) == [10, 20, 30]
    assert list(frame.columns) == FIELDS + ["located"]
    for name in ("code", "registry", "country"):
        assert frame[name].dtype == "category"
    assert frame["first"].dtype == object and frame["address"].dtype == object
    assert frame["date"].dtype == "UInt32"
    assert frame["located"].dtype == bool


def test_uint32_rows_not_located_have_their_address_and_no_segment(database):
    # 0.0.0.0 and 255.255.255.255 are in no registry's segment; 193.0.6.139 (RIPE NCC's own) is.
    values = np.array([0, 0xC100068B, 0xFFFFFFFF], dtype=np.uint32)
    frame = database.locate(values)
    assert list(frame.columns) == FIELDS + ["located"]
    assert frame["located"].tolist() == [False, True, False]
    assert frame["address"].tolist() == values.tolist()
    not_located = frame.loc[~frame["located"], ["code", "registry", "first", "last", "date", "country"]]
    assert not_located.isna().all().all()
    located = frame.loc[1]
    assert located["first"] <= 0xC100068B <= located["last"]
    assert located["code"] == "NL"
    for name in ("code", "registry", "country"):
        assert frame[name].dtype == "category"


def test_frames_of_successive_calls_keep_their_own_values(database):
    # Large enough that the columns' memory is kept between calls and handed to the next: a frame still
    # alive must never share it, and a later call over freed memory answers as a fresh one.
    rng = np.random.default_rng(11)
    batches = [rng.integers(0, 1 << 32, size=300_000, dtype=np.uint64).astype(np.uint32) for _ in range(3)]
    kept = database.locate(batches[0])
    kept_copy = kept.copy(deep=True)
    for batch in batches[1:]:
        database.locate(batch)
        database.locate([str(ipaddress.IPv4Address(int(v))) for v in batch[:50_000]])
    # DataFrame.equals: same values, NA in the same places (assert_frame_equal takes seconds here).
    assert kept.equals(kept_copy)
    del kept
    again = database.locate(batches[0])
    assert again.equals(kept_copy) and list(again.dtypes) == list(kept_copy.dtypes)
