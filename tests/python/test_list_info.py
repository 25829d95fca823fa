"""Database.list and Database.info give what ornavo-cli list and info print."""

import re
import subprocess

import pytest


def cli_lines(cli, database_path, *args):
    run = subprocess.run([cli, "--db", database_path, *args], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


@pytest.mark.parametrize("country", ["NL", "uk", "japan", "US"])
@pytest.mark.parametrize("family", [None, 4, 6])
@pytest.mark.parametrize("cidr,merge", [(False, False), (True, False), (False, True), (True, True)])
def test_list_equals_cli_lines(cli, database_path, database, country, family, cidr, merge):
    args = ["list", country] + (["-4"] if family == 4 else ["-6"] if family == 6 else [])
    args += (["--cidr"] if cidr else []) + (["--merge"] if merge else [])
    ranges = database.list(country, family=family, cidr=cidr, merge=merge)
    lines = [r if cidr else f"{r[0]} - {r[1]}" for r in ranges]
    expected = cli_lines(cli, database_path, *args)
    assert lines == expected
    assert len(lines) > 0 or family == 6


def test_unknown_country_and_family(database):
    with pytest.raises(KeyError, match="unknown country: Atlantis"):
        database.list("Atlantis")
    with pytest.raises(ValueError):
        database.list("NL", family=5)


def test_info_equals_cli_figures(cli, database_path, database):
    info = database.info()
    text = cli_lines(cli, database_path, "info", "--top", "5")
    figures = dict(line.split(": ", 1) for line in text if re.match(r"^[A-Z][A-Za-z0-9 ]+: ", line))
    assert figures["Segments"] == str(info["segments"])
    assert figures["Addresses"] == str(info["addresses"])
    assert figures["Countries"] == str(info["countries"])
    assert figures["Registries"] == str(info["registries"])
    assert figures["IPv6 segments"] == str(info["ipv6_segments"])
    created = info["created"]
    assert figures["Created"] == (created.isoformat() if created else "none")
    top = text.index("Top countries by addresses:")
    codes = [line.split()[0] for line in text[top + 1 : top + 6]]
    assert codes == [code for code, _, _ in info["countries_by_addresses"][:5]]
    counts = [int(line.split()[1]) for line in text[top + 1 : top + 6]]
    assert counts == [n for _, n, _ in info["countries_by_addresses"][:5]]
    registries = text.index("Segments per registry:")
    for line in text[registries + 1 : registries + 1 + info["registries"]]:
        name, count = line.strip().rsplit(None, 1)
        assert info["segments_per_registry"][name] == int(count)
