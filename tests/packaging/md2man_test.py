#!/usr/bin/python3
"""Checks scripts/md2man on a small page that uses every form it knows."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MD2MAN = os.path.join(HERE, "..", "..", "scripts", "md2man")
SAMPLE = os.path.join(HERE, "sample.md")


def convert(path, *extra):
    return subprocess.run([sys.executable, MD2MAN, "--name", "sample-tool", "--section", "1",
                           "--date", "2026-01-02", "--source", "Ornavo 1.0.0", *extra, path, "-"],
                          capture_output=True, text=True)


class Md2ManTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = convert(SAMPLE)
        assert result.returncode == 0, result.stderr
        cls.page = result.stdout
        cls.lines = cls.page.splitlines()

    def test_roff_lines(self):
        expected = [
            # header: tbl is announced because the page holds a table; the title line names the page
            ("'\\\" t", 0),
            ('.TH "SAMPLE-TOOL" "1" "2026-01-02" "Ornavo 1.0.0" "User Commands"', 2),
            # the "name(1) -- text" heading is the title, not a section
            ('.SH "NAME"', 3),
            ("sample\\-tool \\- counts the lines of a file", 5),
            ("\\fBsample\\-tool\\fR [\\fB\\-\\-db\\fR \\fIFILE\\fR] [\\fB\\-n\\fR \\fIN\\fR] \\fIINPUT\\fR...", 8),
        ]
        for line, index in expected:
            with self.subTest(line=line):
                self.assertEqual(self.lines[index], line)

    def test_forms(self):
        cases = {
            "subsection": '.SS "Input forms"',
            "bullet item": "\\fB\\-\\fR, the standard input.",
            "option with colon": ".TP\n\\fB\\-\\-db FILE\\fR\nthe database to read.",
            "options with dash": ".TP\n\\fB\\-n N\\fR, \\fB\\-\\-lines N\\fR\nstop after \\fIN\\fR lines.",
            "definition list": ".TP\n\\fB\\-\\-verbose\\fR\ntells what is read.",
            # a list inside a definition is indented to the definition's text; a tag ends at its colon
            "list in a definition": ".TP\n\\fB\\-\\-format text|json\\fR\nthe format of the rows:\n.RS\n"
                                    ".TP\n\\fBtext\\fR (default)\n\\fB8.8.8.8: US\\fR; one line per input\n"
                                    ".TP\n\\fBjson\\fR\none object per line\n.RE",
            "table, its last column filling the line": "lb lbx\nl lx.\nStatus\tMeaning\n0\tsuccess\n2\twrong usage\n.TE",
            "fenced code, a leading dot protected": ".nf\nsample\\-tool \\-\\-db ./country.ip4 \\-n 10 notes.txt\n\\&.hidden\n.fi",
            "indented code": ".nf\nsample\\-tool \\- < input\n.fi",
            "backslash, inner hyphen": "a backslash \\e stays one, a word-inner hyphen stays a hyphen",
            "links": "See the project <https://www.ornavo.org> or https://www.ornavo.org/doc.",
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertIn(text, self.page)
        # No request may start inside a joined paragraph line, and no Markdown marker may survive.
        self.assertNotIn("\n.like", self.page)
        for marker in ("**", "`", "](", "```"):
            self.assertNotIn(marker, self.page)

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_groff_renders_without_warnings(self):
        result = subprocess.run(["groff", "-t", "-man", "-Tutf8", "-ww", "-z"], input=self.page,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")

    def test_missing_input_is_named(self):
        result = convert(os.path.join(tempfile.gettempdir(), "no-such-page.md"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read", result.stderr)
        self.assertIn("no-such-page.md", result.stderr)

    def test_output_depends_only_on_input(self):
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "sample.1")
            env = dict(os.environ, SOURCE_DATE_EPOCH="1767312000")
            subprocess.run([sys.executable, MD2MAN, "--name", "sample-tool", "--section", "1", SAMPLE, output],
                           check=True, env=env)
            with open(output, encoding="utf-8") as page:
                self.assertIn('"2026-01-02"', page.read().splitlines()[2])


if __name__ == "__main__":
    unittest.main()
