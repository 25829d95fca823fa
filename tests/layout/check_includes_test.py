"""scripts/check-includes passes the tree as it is and fails each kind of fault planted in a copy."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv[1]
SOURCES = sys.argv[2]


def run(src):
    return subprocess.run(["/usr/bin/python3", SCRIPT, src], capture_output=True, text=True)


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.copy()

    def copy(self):
        """A fresh copy of the sources in self.src, removed after the test."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.src = os.path.join(folder.name, "src")
        shutil.copytree(SOURCES, self.src)

    def plant(self, path, line):
        path = os.path.join(self.src, path)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        with open(path, "w", encoding="utf-8") as file:
            file.write(line + "\n" + text)

    def test_the_tree_passes(self):
        result = run(SOURCES)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_an_include_from_below_fails(self):
        for path, line, fault in [
            ("model/IPv4Database.cpp", '#include "cli/Commands.h"', "model/IPv4Database.cpp: includes cli/Commands.h, but model may not use cli"),
            ("base/Latin1.h", '#include "streams/TStream.h"', "base/Latin1.h: includes streams/TStream.h, but base may not use streams"),
            ("format/DatabaseLoader.cpp", '#include "../lookup/IPv6Index.h"', "format/DatabaseLoader.cpp: includes lookup/IPv6Index.h, but format may not use lookup"),
            # Folders on one level stay apart.
            ("export/ExportSet.cpp", '#include "update/UpdateLock.h"', "export/ExportSet.cpp: includes update/UpdateLock.h, but export may not use update"),
        ]:
            with self.subTest(path=path):
                self.copy()
                self.plant(path, line)
                result = run(self.src)
                self.assertEqual(result.returncode, 1)
                self.assertIn(fault, result.stderr)

    def test_a_circle_of_units_fails(self):
        # Within a folder: the units of one folder may not include each other round.
        self.plant("base/Latin1.h", '#include "Crc32c.h"')
        self.plant("base/Crc32c.cpp", '#include "Latin1.h"')
        result = run(self.src)
        self.assertEqual(result.returncode, 1)
        self.assertIn("units that include each other in a circle: base/Crc32c, base/Latin1", result.stderr)

    def test_a_folder_without_a_level_fails(self):
        os.mkdir(os.path.join(self.src, "extra"))
        with open(os.path.join(self.src, "extra", "Thing.h"), "w", encoding="utf-8") as file:
            file.write('#pragma once\n#include "base/Latin1.h"\n')
        result = run(self.src)
        self.assertEqual(result.returncode, 1)
        self.assertIn("extra: a folder without a level", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
