"""What the Python tests share: the ornavo-cli of the build and a database it builds once per run."""

import os
import subprocess
from pathlib import Path

import pytest

CLI = os.environ.get("ORNAVO_CLI", "")
SHARED_DATA = Path(os.environ.get("ORNAVO_SHARED_DATA", "/nonexistent"))
TOR_TABLES = [Path("/usr/share/tor/geoip"), Path("/usr/share/tor/geoip6")]


def database_sources():
    """The registries' 2014 files (registries and dates vary), else tor's tables; empty when neither."""
    rir = sorted((SHARED_DATA / "rir-2014").glob("delegated-*"))
    if rir:
        return rir
    if os.environ.get("ORNAVO_REQUIRE_DATA") == "1":
        pytest.fail(f"ORNAVO_REQUIRE_DATA=1: the registries' 2014 files are not in {SHARED_DATA / 'rir-2014'}")
    return [path for path in TOR_TABLES if path.is_file()]


@pytest.fixture(scope="session")
def cli():
    if not CLI or not os.access(CLI, os.X_OK):
        pytest.skip(f"ornavo-cli not found (ORNAVO_CLI={CLI!r}); build the project first")
    return CLI


@pytest.fixture(scope="session")
def database_path(cli, tmp_path_factory):
    """A database with IPv4 and IPv6 segments, built by ornavo-cli build; stored plain, since every test
    process that opens it (ornavo-cli runs, Dask workers) would otherwise decompress it again."""
    sources = database_sources()
    if not sources:
        pytest.skip(f"no input for a test database: neither {SHARED_DATA / 'rir-2014'} nor /usr/share/tor/geoip")
    path = tmp_path_factory.mktemp("db") / "country.ip4"
    subprocess.run([cli, "build", "--method", "0", "-o", str(path), *map(str, sources)], check=True, capture_output=True)
    return str(path)


@pytest.fixture(scope="session")
def database(database_path):
    import ornavo

    return ornavo.Database(database_path)
