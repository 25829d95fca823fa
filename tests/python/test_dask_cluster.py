"""ornavo.dask.locate on a LocalCluster of two worker processes equals Database.locate in one process,
and each worker loads the database once however many partitions it runs."""

import ipaddress

import numpy as np
import pandas as pd
import pytest

dd = pytest.importorskip("dask.dataframe", reason="python3-dask is not installed")
distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")

import ornavo  # noqa: E402
import ornavo.dask  # noqa: E402

ROWS = 1_000_000


@pytest.fixture(scope="module")
def log_csv(tmp_path_factory):
    """ROWS lines of a log: an id, an address (IPv4, IPv6, or missing) and a status."""
    rng = np.random.default_rng(20261215)
    v4 = rng.integers(0, 1 << 32, size=ROWS, dtype=np.uint64).astype(np.uint32)
    octets = [(v4 >> shift) & 0xFF for shift in (24, 16, 8, 0)]
    address = pd.Series([f"{a}.{b}.{c}.{d}" for a, b, c, d in zip(*(part.tolist() for part in octets))], dtype=object)
    six = np.arange(ROWS) % 7 == 3
    address[six] = [str(ipaddress.IPv6Address((1 << 125) | int(x) << 64)) for x in v4[six]]
    address[np.arange(ROWS) % 101 == 5] = None
    frame = pd.DataFrame({"id": np.arange(ROWS), "client": address, "status": rng.integers(200, 600, size=ROWS)})
    path = tmp_path_factory.mktemp("logs") / "access.csv"
    frame.to_csv(path, index=False)
    return path


def assert_same_values(name, got, want):
    """got equals want row for row, missing where it is missing; vectorised, since an element-wise
    comparison of a million objects would take most of the test's time."""
    assert got.dtype == want.dtype, f"{name}: {got.dtype} != {want.dtype}"
    if not got.equals(want):
        differs = ~((got == want) | (got.isna() & want.isna()))
        row = int(np.flatnonzero(differs.to_numpy())[0])
        pytest.fail(f"{name} differs first in row {row}: {got[row]!r} != {want[row]!r}")


def test_two_worker_processes_equal_one_process(database_path, log_csv):
    ddf = dd.read_csv(log_csv, blocksize=4_000_000, dtype={"client": object})
    assert ddf.npartitions >= 6
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            enriched = ornavo.dask.locate(ddf, "client", db_path=database_path, prefix="geo_")
            result = enriched.compute()
            opens = client.run(ornavo.dask.open_counts)
    assert sorted(opens.values(), key=str) == [{database_path: 1}, {database_path: 1}]

    whole = pd.read_csv(log_csv, dtype={"client": object})
    alone = ornavo.Database(database_path).locate(whole["client"])
    assert len(result) == ROWS
    assert (result["id"].to_numpy() == np.arange(ROWS)).all()
    for name in ["address", "code", "registry", "first", "last", "date", "country", "located"]:
        got = result["geo_" + name].reset_index(drop=True)
        want = alone[name].reset_index(drop=True)
        # The categorical columns too: every partition has the database's categories, so the computed
        # frame keeps them.
        assert_same_values(name, got, want)
    assert 0.2 < alone["located"].mean() < 1


@pytest.mark.parametrize(
    "addresses",
    [
        pd.Series(["8.8.8.8", "2001:db8::1", None, "x"]),
        pd.Series(["8.8.8.8", "2001:db8::1", None, "x"], dtype="category"),
        pd.Series([0x08080808, 0, 0xC100068B, 1], dtype=np.uint32),
        pd.Series([0x08080808, -1, 0xC100068B, 1 << 40], dtype=np.int64),
        pd.Series([0x08080808, None, 0xC100068B, 1], dtype="UInt32"),
    ],
    ids=["texts", "categorical", "uint32", "int64", "UInt32"],
)
def test_meta_matches_the_partitions(database_path, addresses):
    ddf = dd.from_pandas(pd.DataFrame({"ip": addresses}), npartitions=2)
    enriched = ornavo.dask.locate(ddf, "ip", db_path=database_path)
    computed = enriched.compute(scheduler="sync")
    assert list(enriched.columns) == list(computed.columns)
    assert dict(enriched.dtypes.astype(str)) == dict(computed.dtypes.astype(str))
    with pytest.raises(ValueError):
        ornavo.dask.locate(enriched, "ip", db_path=database_path)
    with pytest.raises(KeyError):
        ornavo.dask.locate(ddf, "missing", db_path=database_path)
