"""Bulk enrichment of a Dask DataFrame: ornavo.dask.locate(ddf, column) adds the columns of
Database.locate for the addresses in one column, partition by partition.

Each worker process opens the database file once, on its first partition, and keeps it for every task
after; the file must be readable at the same path on every worker (a shared folder, or the same file
copied to each machine).
"""

import os
import threading

import numpy as np
import pandas as pd

from . import COLUMNS, Database, default_database_path

__all__ = ["locate", "worker_database"]

_databases = {}  # path -> Database, one per path per process
_lock = threading.Lock()  # a worker may run several tasks at once on threads
_opens = {}  # path -> how many times this process loaded it (1 unless it failed before)

# Added to each row: every column of Database.locate but the input, which is the given column.
ADDED = [name for name in COLUMNS if name != "input"]


def worker_database(path):
    """The Database of this process for path, loaded on the first call and kept."""
    with _lock:
        database = _databases.get(path)
        if database is None:
            _opens[path] = _opens.get(path, 0) + 1
            database = Database(path)
            _databases[path] = database
        return database


def open_counts():
    """How many times this process loaded each path (for checking that a worker loads it once)."""
    with _lock:
        return dict(_opens)


def _enrich(partition, column, path, prefix):
    located = worker_database(path).locate(partition[column], index=partition.index)
    # The located columns as they are: dropping the input in place and joining without a copy spares
    # copying every column of every partition once more.
    del located["input"]
    located.columns = [prefix + name for name in ADDED]
    return pd.concat([partition, located], axis=1, copy=False)


def _meta(meta, column, prefix):
    """The empty frame that describes every partition: the given columns, then the added ones. A column
    of integers gives numbers (address uint32 for a uint32 column, else UInt32; first and last UInt32),
    any other texts. The categories are the database's; the meta leaves them unknown, as the calling
    process need not load the file."""
    from dask.dataframe.utils import UNKNOWN_CATEGORIES

    def category():
        return pd.Series(pd.Categorical([], categories=[UNKNOWN_CATEGORIES]))

    dtype = meta[column].dtype
    numbers = pd.api.types.is_integer_dtype(dtype) and not isinstance(dtype, pd.CategoricalDtype)
    # Only a plain uint32 column has an address in every row; other integers may be missing inputs.
    address = (np.uint32 if dtype == np.uint32 else "UInt32") if numbers else object
    added = pd.DataFrame(
        {
            prefix + "address": pd.Series([], dtype=address),
            prefix + "code": category(),
            prefix + "registry": category(),
            prefix + "first": pd.Series([], dtype="UInt32" if numbers else object),
            prefix + "last": pd.Series([], dtype="UInt32" if numbers else object),
            prefix + "date": pd.Series([], dtype="UInt32"),
            prefix + "country": category(),
            prefix + "located": pd.Series([], dtype=bool),
        },
        index=meta.index,
    )
    return pd.concat([meta, added], axis=1)


def locate(ddf, column, db_path=None, prefix=""):
    """ddf with the located columns of ddf[column] added (address, code, registry, first, last, date,
    country, located), each named with prefix before it.

    db_path defaults to default_database_path() as the calling process sees it; workers open that path.
    """
    if column not in ddf.columns:
        raise KeyError(f"no column {column!r} in the DataFrame")
    clashes = [prefix + name for name in ADDED if prefix + name in ddf.columns]
    if clashes:
        raise ValueError(f"the DataFrame has columns named {', '.join(clashes)}; give a prefix")
    path = os.fspath(db_path) if db_path is not None else default_database_path()
    return ddf.map_partitions(_enrich, column, path, prefix, meta=_meta(ddf._meta, column, prefix))
