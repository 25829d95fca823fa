# Types of the ornavo package (the compiled part is _ornavo.pyi).
import ipaddress
import os
from collections.abc import Iterable
from typing import Any, NamedTuple, Union

import numpy as np
import numpy.typing as npt
import pandas as pd  # type: ignore[import]  # pandas has no types of its own

__version__: str
__all__: list[str]
COLUMNS: list[str]

# One address: a text, its bytes, or an ipaddress address; None, NaN and pandas.NA stand for none.
AddressItem = Union[str, bytes, ipaddress.IPv4Address, ipaddress.IPv6Address, None, float]
Addresses = Union[
    Iterable[AddressItem],
    npt.NDArray[Any],
    "np.ma.MaskedArray[Any, Any]",
    "pd.Series[Any]",
    pd.Index,
    pd.api.extensions.ExtensionArray,
]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class DatabaseError(OSError):
    filename: str
    strerror: str
    errno: int | None  # type: ignore[assignment]  # None where the file could be opened
    def __init__(self, filename: str, message: str, errno: int | None = ...) -> None: ...

class DatabaseNotFoundError(DatabaseError, FileNotFoundError): ...
class DatabasePermissionError(DatabaseError, PermissionError): ...

class Location(NamedTuple):
    address: str
    code: str
    registry: str
    first: str
    last: str
    date: int
    country: str

def default_database_path() -> str: ...

class Database:
    def __init__(self, path: PathLike | None = ...) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> Database: ...
    def __exit__(self, *raised: object) -> bool: ...
    def lookup(self, address: AddressItem) -> Location | None: ...
    def locate(self, addresses: Addresses, index: pd.Index | Iterable[Any] | None = ...) -> pd.DataFrame: ...
    def list(
        self, country: str, family: int | None = ..., cidr: bool = ..., merge: bool = ...
    ) -> list[tuple[str, str]] | list[str]: ...
    def info(self) -> dict[str, Any]: ...
    def categories(self) -> dict[str, pd.CategoricalDtype]: ...
