"""Ornavo for Python: the country and registry of IPv4 and IPv6 addresses, in bulk, as pandas DataFrames.

    import ornavo
    db = ornavo.Database()                    # ORNAVO_DB, or the database ornavo-cli reads by default
    frame = db.locate(["193.0.6.139", "2001:db8::1", "10.1"])

    db.locate(np.array([0x08080808], dtype=np.uint32))   # IPv4 addresses as numbers, host order

The columns are those of ``ornavo-cli locate --format tsv``: input, address, code, registry, first,
last, date, country; and ``located``, False for a row that was not located, whose other fields are
missing (NA). code, registry and country are categorical; date is a nullable UInt32. For texts, first
and last hold one str per segment, shared by its rows, and address is the input's own str where that
is the address's text. Numbers in give numbers out: for a uint32 array, input is that array, address
is uint32 and first and last are nullable UInt32 addresses in host order. A loaded Database is
read-only and may be shared between threads.
"""

import os

import numpy as np
import pandas as pd

from . import _ornavo
from ._paths import DEFAULT_DATABASE

__all__ = ["Database", "DatabaseError", "default_database_path", "COLUMNS"]

COLUMNS = ["input", "address", "code", "registry", "first", "last", "date", "country", "located"]


class DatabaseError(OSError):
    """A database file that cannot be read: ``filename`` names it, ``strerror`` is the loader's message."""

    def __init__(self, filename, message):
        super().__init__(f"{filename}: cannot read the database: {message}")
        self.filename = filename
        self.strerror = message

    def __str__(self):
        # OSError would show "[Errno None] message: 'file'" once strerror and filename are set.
        return f"{self.filename}: cannot read the database: {self.strerror}"


def default_database_path():
    """The file Database() opens: ORNAVO_DB when set, else the database beside ornavo-cli."""
    return os.environ.get("ORNAVO_DB") or DEFAULT_DATABASE


def _address_list(addresses):
    """The addresses as a list or object array of str/None for the text lookup (a pandas column's own
    values where it has them), or a uint32 array for the IPv4 one."""
    if isinstance(addresses, (str, bytes)):
        raise TypeError("locate takes a list or array of addresses, not one address")
    if isinstance(addresses, (pd.Series, pd.Index)):
        if addresses.dtype == np.uint32:
            return addresses.to_numpy()
        if addresses.dtype == object:
            return addresses.to_numpy()
        if pd.api.types.is_string_dtype(addresses.dtype):
            return addresses.to_numpy(dtype=object, na_value=None)
        raise TypeError(f"addresses must be strings or uint32 IPv4 addresses, not a Series of {addresses.dtype}")
    if isinstance(addresses, np.ndarray):
        if addresses.ndim != 1:
            raise TypeError(f"an array of addresses must have one dimension, not {addresses.ndim}")
        if addresses.dtype == np.uint32:
            return addresses
        if addresses.dtype == object:
            return np.ascontiguousarray(addresses)
        if addresses.dtype.kind == "U":
            return addresses.astype(object)
        raise TypeError(f"addresses must be strings or uint32 IPv4 addresses, not an array of {addresses.dtype}")
    if isinstance(addresses, list):
        return addresses
    return list(addresses)


def _category(column, index):
    codes, categories = column
    dtype = pd.CategoricalDtype(pd.Index(categories, dtype=object))
    return pd.Series(pd.Categorical.from_codes(codes, dtype=dtype), index=index, copy=False)


def _frame(columns, inputs, index=None):
    """The DataFrame of the compiled module's columns: arrays taken as they are, without a copy. first
    and last come as objects (texts) or as uint32 numbers, which are missing where not located."""
    index = pd.RangeIndex(len(inputs)) if index is None else index
    located = columns["located"]

    def series(values):
        return pd.Series(values, index=index, copy=False)

    def located_only(values):
        return series(pd.arrays.IntegerArray(values, ~located)) if values.dtype != object else series(values)

    return pd.DataFrame(
        {
            "input": series(inputs),
            "address": series(columns["address"]),
            "code": _category(columns["code"], index),
            "registry": _category(columns["registry"], index),
            "first": located_only(columns["first"]),
            "last": located_only(columns["last"]),
            "date": located_only(columns["date"]),
            "country": _category(columns["country"], index),
            "located": series(located),
        },
        copy=False,
    )


class Database:
    """A database file, loaded whole. ``path`` defaults to default_database_path()."""

    def __init__(self, path=None):
        self.path = os.fspath(path) if path is not None else default_database_path()
        try:
            self._db = _ornavo.Database(self.path)
        except _ornavo.LoadFailure as error:
            raise DatabaseError(self.path, str(error)) from None

    def __repr__(self):
        return f"ornavo.Database({self.path!r})"

    def locate(self, addresses, index=None):
        """One row per address, in order: the fields of ``ornavo-cli locate --format tsv --no-resolve``.

        ``addresses``: a list (or any iterable) of str, a numpy array or pandas Series of str, or a numpy
        uint32 array of IPv4 addresses in host order. None, NaN or pandas.NA in place of a str is a
        missing address, a row that is not located; any other object raises TypeError. Host names are
        not resolved.
        ``index``: the index of the DataFrame (a Series' own index when a Series is given and this is None).
        """
        if index is None and isinstance(addresses, pd.Series):
            index = addresses.index
        values = _address_list(addresses)
        if isinstance(values, np.ndarray) and values.dtype == np.uint32:
            columns = self._db.locate_ipv4(values)
            return _frame(columns, values, index)
        columns = self._db.locate_texts(values, pd.NA)
        return _frame(columns, columns["input"], index)

    def list(self, country, family=None, cidr=False, merge=False):
        """The ranges of ``ornavo-cli list COUNTRY``: IPv4 then IPv6 (family 4 or 6 for one), each a
        (first, last) pair of address texts, or with cidr=True an "address/length" text per prefix;
        merge=True joins touching segments. country: a domain (UK), a code (GB) or a name, any case.
        Raises KeyError for a text that names no country."""
        return self._db.list(country, family, cidr, merge)

    def info(self):
        """The figures of ``ornavo-cli info`` as a dict: created (a date or None), segments, addresses,
        countries, registries, segments_per_registry, countries_by_addresses [(code, addresses, name)],
        ipv6_segments, ipv6_slash48s, ipv6_segments_per_registry, countries_by_ipv6_slash48s; every
        country with any space is ranked, most first."""
        return self._db.info()
