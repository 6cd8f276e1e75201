#!/usr/bin/env python3
"""The Windows zip as a user gets it: unpacked into a fresh folder and run in a fresh Wine prefix,
with nothing of the build beside it.

Usage: windows_zip_test.py ZIP
"""

import os
import re
import sys
import tempfile
import unittest
import zipfile

import windows_common as wc

ZIP = ""


class Zip(unittest.TestCase):
    def setUp(self):
        wc.require_wine(ZIP)
        self.folder = tempfile.mkdtemp(prefix="velorin-zip-")
        self.addCleanup(lambda: os.system("rm -rf '%s'" % self.folder))
        self.prefix = os.path.join(self.folder, "prefix")
        with zipfile.ZipFile(ZIP) as archive:
            self.names = archive.namelist()
            archive.extractall(os.path.join(self.folder, "unpacked"))
        match = re.fullmatch(r"velorin-(\d+\.\d+\.\d+)-windows-x86_64\.zip", os.path.basename(ZIP))
        self.assertTrue(match, ZIP)
        self.version = match.group(1)
        self.top = "velorin-%s-windows-x86_64" % self.version

    def test_the_zip_holds_the_four_programs_the_screensavers_the_readme_and_the_licence(self):
        programs = ["velorin%d" % number for number in range(1, 5)]
        expected = {self.top + "/"} | {self.top + "/" + name for name in
                                       [p + ".exe" for p in programs] + [p + ".scr" for p in programs] +
                                       ["README.txt", "COPYRIGHT.txt"]}
        self.assertEqual(set(self.names), expected)
        # A screensaver is its program under another name.
        for name in programs:
            with open(os.path.join(self.folder, "unpacked", self.top, name + ".exe"), "rb") as exe, \
                    open(os.path.join(self.folder, "unpacked", self.top, name + ".scr"), "rb") as scr:
                self.assertEqual(exe.read(), scr.read(), name)
        with open(os.path.join(self.folder, "unpacked", self.top, "README.txt"), "rb") as f:
            readme = f.read()
        self.assertIn(("Velorin %s for Windows" % self.version).encode(), readme)
        self.assertNotIn(b"@VERSION@", readme)
        self.assertTrue(readme.endswith(b"\r\n") and b"\n" not in readme.replace(b"\r\n", b""))
        with open(os.path.join(self.folder, "unpacked", self.top, "COPYRIGHT.txt"), "rb") as f:
            self.assertIn(b"Copyright:", f.read())

    def test_a_program_from_the_zip_runs_in_a_fresh_prefix(self):
        wc.start_session(self.prefix)
        self.addCleanup(wc.stop_server, self.prefix)
        programs = os.path.join(self.folder, "unpacked", self.top)
        work = os.path.join(self.folder, "work")
        os.mkdir(work)
        result = wc.run_windows(self.prefix, os.path.join(programs, "velorin3.exe"),
                                ["--seed=9", "--capture=frames", "--script=140 capture; 150 key Esc", ":)"], work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Velorin 3", result.stdout)
        self.assertEqual(os.listdir(os.path.join(work, "frames")), ["frame-000140.png"])
        size, pixels, palette = wc.decoded_png(os.path.join(work, "frames", "frame-000140.png"))
        self.assertEqual(size, (320, 200))
        self.assertGreater(len(set(pixels)), 1)


def main():
    global ZIP
    ZIP = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])


if __name__ == "__main__":
    main()
