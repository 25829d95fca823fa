"""The package's type stubs: mypy --strict accepts a small program that uses every public name, and
rejects one that misuses a result, so the stubs are what it reads."""

import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import ornavo

GOOD = '''
import ipaddress
import pickle

import numpy as np

import ornavo
import ornavo.dask
from dask.dataframe.core import DataFrame


def country_of(db: ornavo.Database, address: str) -> str | None:
    location = db.lookup(address)
    return None if location is None else location.country


def enrich(ddf: DataFrame, path: str) -> DataFrame:
    return ornavo.dask.locate(ddf, "client", db_path=path, prefix="geo_")


def main(path: str) -> int:
    with ornavo.Database(path) as db:
        print(country_of(db, "41.0.0.1"), db.lookup(ipaddress.ip_address("2001:db8::1")))
        frame = db.locate(np.array([0x29000001], dtype=np.uint32))
        print(len(frame), ornavo.__version__, db.categories()["code"], db.info()["segments"])
        copy: ornavo.Database = pickle.loads(pickle.dumps(db))
        copy.close()
    try:
        ornavo.Database(path + ".missing")
    except ornavo.DatabaseNotFoundError as error:
        number: int | None = error.errno
        return 0 if number == 2 else 1
    except ornavo.DatabaseError as error:
        print(error.filename, error.strerror)
    return 1
'''

BAD = '''
import ornavo

def date_of(db: ornavo.Database) -> int:
    return db.lookup("41.0.0.1").date
'''


def run_mypy(tmp_path, name, text):
    if shutil.which("mypy") is None and subprocess.run([sys.executable, "-m", "mypy", "--version"],
                                                       capture_output=True).returncode != 0:
        pytest.skip("mypy is not installed (Debian package mypy)")
    source = tmp_path / f"{name}.py"
    source.write_text(textwrap.dedent(text))
    package = Path(ornavo.__file__).parent.parent
    env = dict(os.environ, MYPYPATH=str(package))
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                           "--python-version", f"{sys.version_info.major}.{sys.version_info.minor}", str(source)],
                          capture_output=True, text=True, env=env, cwd=tmp_path)


def test_package_ships_stubs_and_marker():
    folder = Path(ornavo.__file__).parent
    for name in ["py.typed", "__init__.pyi", "dask.pyi", "_ornavo.pyi"]:
        assert (folder / name).is_file(), name


def test_mypy_strict_accepts_a_program_using_the_package(tmp_path):
    pytest.importorskip("dask.dataframe", reason="python3-dask is not installed")
    run = run_mypy(tmp_path, "good", GOOD)
    assert run.returncode == 0, run.stdout + run.stderr


def test_mypy_strict_rejects_a_location_used_without_its_none_check(tmp_path):
    run = run_mypy(tmp_path, "bad", BAD)
    assert run.returncode == 1, run.stdout + run.stderr
    assert 'Item "None" of "Optional[Location]" has no attribute "date"' in run.stdout
