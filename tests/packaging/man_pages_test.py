#!/usr/bin/python3
"""Checks the built manual pages: they render without warnings, whatis reads their NAME line, and they
describe the installed system (FILES, SEE ALSO with installed paths), not the build tree.

Usage: man_pages_test.py MAN_DIR   (the folder of ornavo-cli.1.gz and ornavo.1.gz)
"""

import gzip
import os
import shutil
import subprocess
import sys
import unittest

MAN_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "build/packaging/man"
PAGES = {
    "ornavo-cli": ["/var/lib/ornavo/country.ip4", "/var/lib/ornavo/country.ip4.update-state",
                   "/usr/lib/ornavo/country.ip4", "ornavo-update.timer"],
    "ornavo": ["/usr/lib/ornavo/country.ip4", "~/.config/Mervale/zelk.conf"],
}


def read_page(name):
    with gzip.open(os.path.join(MAN_DIR, f"{name}.1.gz"), "rt", encoding="utf-8") as page:
        return page.read()


def render(text):
    """The page as man shows it, on long lines without hyphenation and without overstriking."""
    result = subprocess.run(["groff", "-k", "-t", "-man", "-Tutf8", "-ww", "-rHY=0", "-rLL=300n", "-P-cbou"],
                            input=text.encode(), capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return result.returncode, result.stdout.decode(), result.stderr.decode()


class ManPagesTest(unittest.TestCase):
    def test_title_line(self):
        for name in PAGES:
            with self.subTest(name):
                self.assertIn(f'.TH "{name}" "1" ', read_page(name))

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_renders_without_warnings_with_its_sections(self):
        for name in PAGES:
            with self.subTest(name):
                status, text, errors = render(read_page(name))
                self.assertEqual((status, errors), (0, ""))
                headings = [line for line in text.splitlines() if line and not line[0].isspace()]
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "SEE ALSO"):
                    self.assertIn(section, headings)
                for marker in ("**", "```", "]("):
                    self.assertNotIn(marker, text)

    @unittest.skipUnless(shutil.which("lexgrog"), "lexgrog (man-db) is not installed")
    def test_whatis_reads_the_name_line(self):
        for name in PAGES:
            with self.subTest(name):
                path = os.path.join(MAN_DIR, f"{name}.1.gz")
                result = subprocess.run(["lexgrog", path], capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(f'"{name} - ', result.stdout)

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_installed_paths_not_the_build_tree(self):
        for name, files in PAGES.items():
            with self.subTest(name):
                text = render(read_page(name))[1]
                files_section = text.split("\nFILES\n", 1)[1].split("\nSEE ALSO\n", 1)[0]
                see_also = text.split("\nSEE ALSO\n", 1)[1]
                for path in files:
                    self.assertIn(path, files_section)
                self.assertIn("/usr/share/doc/ornavo-cli/file-format.md", see_also)
                for build_tree in ("./run", "build/bin", " doc/file-format.md"):
                    self.assertNotIn(build_tree, text)


if __name__ == "__main__":
    unittest.main()
