"""Ornavo for Python: the country and registry of IPv4 and IPv6 addresses, in bulk, as pandas DataFrames.

    import ornavo
    with ornavo.Database() as db:             # ORNAVO_DB, or the database ornavo-cli reads by default
        frame = db.locate(["193.0.6.139", "2001:db8::1", "10.1"])
        db.locate(np.array([0x08080808], dtype=np.uint32))   # IPv4 addresses as numbers, host order
        db.lookup("8.8.8.8")                  # one address: a Location, or None

The columns are those of ``ornavo-cli locate --format tsv``: input, address, code, registry, first,
last, date, country; and ``located``, False for a row that was not located, whose other fields are
missing (NA). code, registry and country are categorical over the database's whole, fixed set of
texts, the same in every call; date is a nullable UInt32. For texts, first and last hold one str per
segment, shared by its rows, and address is the input's own str where that is the address's text.
Numbers in give numbers out: for an array of integers, input is a copy of that array, address is
uint32 (nullable UInt32 unless the input is a plain uint32 array) and first and last are nullable
UInt32 addresses in host order. A loaded Database is read-only and may be shared between threads; it
pickles as its path and opens the file again where it is unpickled.
"""

import ipaddress
import os
import threading
import weakref
from typing import NamedTuple

import numpy as np
import pandas as pd

from . import _ornavo
from ._paths import DEFAULT_DATABASE

__version__ = _ornavo.__version__  # the version ornavo-cli --version prints, from the same build

__all__ = [
    "Database",
    "DatabaseError",
    "DatabaseNotFoundError",
    "DatabasePermissionError",
    "Location",
    "default_database_path",
    "COLUMNS",
    "__version__",
]

COLUMNS = ["input", "address", "code", "registry", "first", "last", "date", "country", "located"]


class DatabaseError(OSError):
    """A database file that cannot be read: ``filename`` names it, ``strerror`` is the loader's message
    and ``errno`` the system's error number when the file could not be opened (else None). It pickles
    with its type, path, message and number, so it reaches the caller of a process pool or a Dask
    cluster as itself."""

    def __init__(self, filename, message, errno=None):
        super().__init__(errno, message, filename)

    def __str__(self):
        # OSError would show "[Errno N] message: 'file'" once strerror and filename are set.
        return f"{self.filename}: cannot read the database: {self.strerror}"

    def __reduce__(self):
        return (type(self), (self.filename, self.strerror, self.errno))


class DatabaseNotFoundError(DatabaseError, FileNotFoundError):
    """The database file does not exist (errno ENOENT)."""


class DatabasePermissionError(DatabaseError, PermissionError):
    """The database file may not be read (errno EACCES or EPERM)."""


_ERRORS_BY_NUMBER = {2: DatabaseNotFoundError, 13: DatabasePermissionError, 1: DatabasePermissionError}


class Location(NamedTuple):
    """The row of one located address, as Database.lookup gives it: the fields of
    ``ornavo-cli locate --format tsv`` after the input."""

    address: str
    code: str
    registry: str
    first: str
    last: str
    date: int
    country: str


def default_database_path():
    """The file Database() opens: ORNAVO_DB when set, else the database beside ornavo-cli."""
    return os.environ.get("ORNAVO_DB") or DEFAULT_DATABASE


def _checked_path(path):
    """path as a str, refused as open() refuses it: an embedded NUL is ValueError; and an empty path,
    which the system would take for the current folder, is ValueError too."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    if not isinstance(path, str):
        raise TypeError(f"a database path must be a str, bytes or os.PathLike, not {type(path).__name__}")
    if path == "":
        raise ValueError("empty path")
    if "\0" in path:
        raise ValueError("embedded null byte")
    return path


class _Loaded:
    """A loaded file and what every Database over it shares: the category dtypes of its columns."""

    __slots__ = ("core", "dtypes", "__weakref__")

    def __init__(self, path):
        try:
            self.core = _ornavo.Database(os.fsencode(path), Location, pd.NA)
        except _ornavo.LoadFailure as failure:
            message, number = failure.args
            error = _ERRORS_BY_NUMBER.get(number, DatabaseError)
            raise error(path, message, number or None) from None
        self.dtypes = tuple(pd.CategoricalDtype(pd.Index(texts, dtype=object)) for texts in self.core.categories())


# Unpickled databases of one process share the loaded file while it is unchanged: a Dask worker that
# unpickles the same Database for every task loads it once.
_unpickled = weakref.WeakValueDictionary()
_unpickled_lock = threading.Lock()


def _file_identity(path):
    try:
        status = os.stat(path)
    except OSError:
        return None
    return (path, status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns)


def _unpickle(path):
    """The Database of a pickled one: path opened again, or shared with an earlier unpickled Database of
    the same unchanged file."""
    identity = _file_identity(path)
    with _unpickled_lock:
        loaded = _unpickled.get(identity) if identity is not None else None
        if loaded is None:
            loaded = _Loaded(path)
            if identity is not None:
                _unpickled[identity] = loaded
    return Database._over(path, loaded)


def _integers(values, mask):
    """IPv4 numbers: values (an integer array) and mask (True where missing) as the uint32 addresses and
    the missing mask of the compiled lookup; a value outside 0..2**32-1 is a missing input."""
    if values.dtype.itemsize > 4 or values.dtype.kind == "i":
        outside = (values < 0) | (values > 0xFFFFFFFF) if values.dtype.kind == "i" else values > 0xFFFFFFFF
        mask = outside if mask is None else (mask | outside)
    return np.ascontiguousarray(values.astype(np.uint32, copy=False)), mask


class _Input:
    """The addresses of a locate call, as the compiled lookup takes them: texts (a list or object array
    of str, bytes, ipaddress addresses and missing values) or numbers (uint32 with a missing mask), and
    the input column of the frame."""

    __slots__ = ("texts", "numbers", "missing", "column", "nullable_address")

    def __init__(self, texts=None, numbers=None, missing=None, column=None, nullable_address=False):
        self.texts, self.numbers, self.missing, self.column = texts, numbers, missing, column
        self.nullable_address = nullable_address


def _numbers(values, mask, column):
    numbers, missing = _integers(values, mask)
    # A plain uint32 array: every value is an address, and the address column stays uint32; any other
    # integers give a nullable UInt32 column, whether or not this call has a missing value.
    if missing is None and values.dtype != np.uint32:
        missing = np.zeros(len(values), dtype=bool)
    return _Input(numbers=numbers, missing=missing, column=column, nullable_address=missing is not None)


def _array_input(array, mask=None):
    """A one-dimensional numpy array (mask: of a masked array, True where masked)."""
    if array.ndim != 1:
        raise TypeError(f"an array of addresses must have one dimension, not {array.ndim}")
    kind = array.dtype.kind
    if kind in "iu":
        if mask is None:
            return _numbers(array, None, array.copy())
        # The input column keeps the mask: a nullable integer array.
        return _numbers(array, mask, pd.arrays.IntegerArray(array.copy(), mask.copy()))
    if kind == "O":
        texts = np.ascontiguousarray(array) if mask is None else array.copy()
    elif kind in "US":
        texts = array.astype(object)
    else:
        raise TypeError(f"addresses must be texts or integer IPv4 addresses, not an array of {array.dtype}")
    if mask is not None:
        texts[mask] = None
    return _Input(texts=texts, column=texts)


def _series_input(addresses):
    dtype = addresses.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        # Its categories' objects (texts, bytes, ipaddress addresses), None where missing.
        texts = addresses.to_numpy(dtype=object, na_value=None)
        return _Input(texts=texts, column=texts)
    if pd.api.types.is_integer_dtype(dtype):
        if isinstance(dtype, np.dtype):
            values = addresses.to_numpy()
            return _numbers(values, None, values.copy())
        # A nullable integer column (UInt32, Int64...): NA is a missing input.
        array = addresses.array
        values = array.to_numpy(dtype=dtype.numpy_dtype, na_value=0)
        return _numbers(values, np.asarray(array.isna()), array.copy())
    if dtype == object:
        texts = addresses.to_numpy()
        return _Input(texts=texts, column=texts)
    if pd.api.types.is_string_dtype(dtype):  # string, string[pyarrow]
        texts = addresses.to_numpy(dtype=object, na_value=None)
        return _Input(texts=texts, column=texts)
    raise TypeError(f"addresses must be texts or integer IPv4 addresses, not a Series of {dtype}")


def _address_input(addresses):
    if isinstance(addresses, (str, bytes, ipaddress.IPv4Address, ipaddress.IPv6Address)):
        raise TypeError("locate takes a list or array of addresses, not one address (lookup takes one)")
    if isinstance(addresses, np.ma.MaskedArray):
        return _array_input(addresses.data, np.ma.getmaskarray(addresses))
    if isinstance(addresses, (pd.Series, pd.Index)):
        return _series_input(addresses)
    if isinstance(addresses, np.ndarray):
        return _array_input(addresses)
    if isinstance(addresses, pd.api.extensions.ExtensionArray):
        return _series_input(pd.Series(addresses, copy=False))
    if not isinstance(addresses, list):
        addresses = list(addresses)
    return _Input(texts=addresses, column=None)


class Database:
    """A database file, loaded whole. ``path`` defaults to default_database_path().

    Use it in a ``with`` block, or call close(), to let go of its memory at a known point; any call
    after close() raises ValueError. A Database pickles as its path: unpickling opens the file again
    (sharing it with other Databases unpickled from the same unchanged file in that process), so it
    may be passed to a process pool or a Dask task.
    """

    def __init__(self, path=None):
        self._path = _checked_path(path if path is not None else default_database_path())
        self._absolute = os.path.abspath(self._path)
        self._loaded = _Loaded(self._path)

    @classmethod
    def _over(cls, path, loaded):
        database = cls.__new__(cls)
        database._path = path
        database._absolute = path
        database._loaded = loaded
        return database

    @property
    def path(self):
        """The path of the database file, as given."""
        return self._path

    @property
    def closed(self):
        return self._loaded is None

    def close(self):
        """Lets go of the loaded file (freed when no other unpickled Database shares it); later calls
        raise ValueError. Closing twice does nothing."""
        self._loaded = None

    def __enter__(self):
        self._open()
        return self

    def __exit__(self, *raised):
        self.close()
        return False

    def __reduce__(self):
        self._open()
        # Absolute, as it was when opened: the process that unpickles it may run in another folder (a
        # Dask worker does).
        return (_unpickle, (self._absolute,))

    def __repr__(self):
        return f"ornavo.Database({self._path!r}{', closed' if self._loaded is None else ''})"

    def _open(self):
        loaded = self._loaded
        if loaded is None:
            raise ValueError(f"ornavo.Database({self._path!r}) is closed")
        return loaded

    def lookup(self, address):
        """The Location of one address (a str, bytes or an ipaddress address): the fields of its row,
        as locate gives them for texts; None when it is not located, is no address or is missing (None,
        NaN, pandas.NA). Host names are not resolved."""
        loaded = self._loaded
        if loaded is None:
            self._open()
        return loaded.core.lookup(address)

    def locate(self, addresses, index=None):
        """One row per address, in order: the fields of ``ornavo-cli locate --format tsv --no-resolve``.

        ``addresses``: a list (or any iterable) of str, bytes or ipaddress addresses; a numpy array or
        pandas Series of those (object, str, bytes, string or string[pyarrow] dtype, or categorical);
        or integers, IPv4 addresses in host order (uint32, int64 and the other integer dtypes, and the
        nullable ones such as UInt32). None, NaN or pandas.NA in place of an address, a masked entry of
        a numpy masked array, and a number outside 0..2**32-1 are missing addresses, rows that are not
        located; any other object raises TypeError. Host names are not resolved.
        ``index``: the index of the DataFrame (a Series' own index when a Series is given and this is None).
        """
        loaded = self._open()
        if index is None and isinstance(addresses, pd.Series):
            index = addresses.index
        given = _address_input(addresses)
        if given.numbers is not None:
            columns = loaded.core.locate_ipv4(given.numbers, given.missing)
            return _frame(loaded, columns, given.column, index, given.missing if given.nullable_address else None)
        columns = loaded.core.locate_texts(given.texts)
        return _frame(loaded, columns, columns["input"], index)

    def list(self, country, family=None, cidr=False, merge=False):
        """The ranges of ``ornavo-cli list COUNTRY``: IPv4 then IPv6 (family 4 or 6 for one), each a
        (first, last) pair of address texts, or with cidr=True an "address/length" text per prefix;
        merge=True joins touching segments. country: a domain (UK), a code (GB) or a name, any case.
        Raises KeyError for a text that names no country."""
        return self._open().core.list(country, family, cidr, merge)

    def info(self):
        """The figures of ``ornavo-cli info`` as a dict: created (a date or None), segments, addresses,
        countries, registries, segments_per_registry, countries_by_addresses [(code, addresses, name)],
        ipv6_segments, ipv6_slash48s, ipv6_segments_per_registry, countries_by_ipv6_slash48s; every
        country with any space is ranked, most first."""
        return self._open().core.info()

    def categories(self):
        """The categories of the code, registry and country columns: every text they can hold for this
        database, sorted, as a dict of pandas.CategoricalDtype by column name."""
        code, registry, country = self._open().dtypes
        return {"code": code, "registry": registry, "country": country}


def _categorical(codes, dtype):
    """A Categorical over codes that the compiled module made for dtype's categories, without checking
    them again (pandas 2.1 names that validate=False; before, the constructor's fastpath)."""
    if _FROM_CODES_VALIDATES:
        return pd.Categorical.from_codes(codes, dtype=dtype, validate=False)
    return pd.Categorical(codes, dtype=dtype, fastpath=True)


try:
    pd.Categorical.from_codes(np.zeros(1, dtype=np.int8), dtype=pd.CategoricalDtype(["a"]), validate=False)
    _FROM_CODES_VALIDATES = True
except TypeError:
    _FROM_CODES_VALIDATES = False


def _frame_of_blocks(arrays, index):
    """The DataFrame of one block per column, made directly: the public constructors check and
    rearrange the columns for a few hundred microseconds a call, more than locating a thousand
    addresses takes. None where this pandas lacks what it takes."""
    try:
        from pandas.core.internals import BlockManager
        from pandas.core.internals.api import make_block
    except ImportError:
        return None
    blocks = [
        make_block(array.reshape(1, -1) if isinstance(array, np.ndarray) else array, placement=slice(i, i + 1), ndim=2)
        for i, array in enumerate(arrays)
    ]
    manager = BlockManager(blocks, [_COLUMN_INDEX, index], verify_integrity=False)
    from_manager = getattr(pd.DataFrame, "_from_mgr", None)
    return from_manager(manager, axes=manager.axes) if from_manager is not None else pd.DataFrame(manager, copy=False)


_COLUMN_INDEX = pd.Index(COLUMNS)


def _frame_of_series(arrays, index):
    """The same DataFrame through the public constructor."""
    return pd.DataFrame(
        {name: pd.Series(array, index=index, copy=False) for name, array in zip(COLUMNS, arrays)}, copy=False
    )


def _frame(loaded, columns, inputs, index=None, missing_address=None, assemble=None):
    """The DataFrame of the compiled module's columns: arrays taken as they are, without a copy. first
    and last come as objects (texts) or as uint32 numbers, which are missing where not located; the
    address of numbers is missing where missing_address says so."""
    located = columns["located"]
    index = pd.RangeIndex(len(located)) if index is None else pd.Index(index, copy=False)
    if len(index) != len(located):
        raise ValueError(f"the index has {len(index)} entries for {len(located)} addresses")
    code, registry, country = loaded.dtypes

    def located_only(values):
        return pd.arrays.IntegerArray(values, ~located) if values.dtype != object else values

    address = columns["address"]
    if missing_address is not None:
        address = pd.arrays.IntegerArray(address, missing_address)
    if not isinstance(inputs, (np.ndarray, pd.api.extensions.ExtensionArray)):
        inputs = np.asarray(inputs)
    arrays = [
        inputs,
        address,
        _categorical(columns["code"], code),
        _categorical(columns["registry"], registry),
        located_only(columns["first"]),
        located_only(columns["last"]),
        located_only(columns["date"]),
        _categorical(columns["country"], country),
        located,
    ]
    if assemble is None:
        frame = _frame_of_blocks(arrays, index)
        return frame if frame is not None else _frame_of_series(arrays, index)
    return assemble(arrays, index)
