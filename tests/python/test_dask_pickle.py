"""Databases and their errors through a LocalCluster of two worker processes: a Database given to tasks
arrives as itself, and a file that cannot be opened on a worker reaches the client as the same
DatabaseError kind, with its path and message."""

import pickle

import numpy as np
import pandas as pd
import pytest

dd = pytest.importorskip("dask.dataframe", reason="python3-dask is not installed")
distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")

import ornavo  # noqa: E402
import ornavo.dask  # noqa: E402

TEXTS = ["41.0.0.1", "2001:67c:2e8::1", None, "junk", "193.0.6.139", "200.1.1.1", "2a00:1450::1", "1.1.1.1"]


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def locate_with(database, texts):
    return database.locate(texts)


def test_a_database_given_to_tasks_locates_on_each_worker(client, database):
    workers = list(client.scheduler_info()["workers"])
    assert len(workers) == 2
    futures = [client.submit(locate_with, database, TEXTS, workers=[worker], pure=False) for worker in workers]
    want = database.locate(TEXTS)
    for frame in client.gather(futures):
        assert frame.equals(want)
    lookups = client.gather([client.submit(database.lookup, text, pure=False) for text in TEXTS])
    assert lookups == [database.lookup(text) for text in TEXTS]


def test_partitions_keep_their_categories_and_concatenate_as_categorical(client, database, database_path):
    frame = pd.DataFrame({"ip": TEXTS * 50, "n": np.arange(len(TEXTS) * 50)})
    ddf = dd.from_pandas(frame, npartitions=5)
    # A Database in the graph: each worker unpickles it, and partitions of one process share the file.
    located = ddf["ip"].map_partitions(lambda part, db: db.locate(part, index=part.index), database,
                                       meta=database.locate([]))
    result = located.compute()
    for name in ["code", "registry", "country"]:
        assert result[name].dtype == database.categories()[name], name
    assert result.drop(columns="input").reset_index(drop=True).equals(
        database.locate(frame["ip"]).drop(columns="input"))
    enriched = ornavo.dask.locate(ddf, "ip", db_path=database_path).compute()
    assert all(enriched[name].dtype == database.categories()[name] for name in ["code", "registry", "country"])


def test_a_missing_file_on_the_workers_reaches_the_client_as_file_not_found(client, tmp_path):
    path = str(tmp_path / "absent.ip4")
    future = client.submit(ornavo.Database, path, pure=False)
    with pytest.raises(ornavo.DatabaseNotFoundError) as raised:
        future.result(timeout=120)
    assert isinstance(raised.value, FileNotFoundError)
    assert raised.value.filename == path and raised.value.errno == 2
    assert str(raised.value) == f'{path}: cannot read the database: Cannot open file "{path}". No such file or directory'
    # In a Dask DataFrame too: the workers open the path at compute time.
    ddf = dd.from_pandas(pd.DataFrame({"ip": TEXTS}), npartitions=2)
    with pytest.raises(ornavo.DatabaseError) as raised:
        ornavo.dask.locate(ddf, "ip", db_path=path).compute()
    assert type(raised.value) is ornavo.DatabaseNotFoundError and raised.value.filename == path


def test_a_database_whose_file_went_away_fails_where_it_is_unpickled(client, database_path, tmp_path):
    path = tmp_path / "country.ip4"
    path.write_bytes(open(database_path, "rb").read())
    database = ornavo.Database(path)
    data = pickle.dumps(database)
    path.unlink()
    future = client.submit(pickle.loads, data, pure=False)
    with pytest.raises(FileNotFoundError) as raised:
        future.result(timeout=120)
    assert raised.value.filename == str(path)
    # The Database of this process still answers: it holds its file loaded.
    assert database.lookup("41.0.0.1") is not None
