# Types of ornavo.dask.
import os
from typing import Union

from dask.dataframe.core import DataFrame

from . import Database

ADDED: list[str]

def worker_database(path: str) -> Database: ...
def open_counts() -> dict[str, int]: ...
def locate(
    ddf: DataFrame, column: str, db_path: Union[str, "os.PathLike[str]", None] = ..., prefix: str = ...
) -> DataFrame: ...
