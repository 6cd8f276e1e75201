#!/usr/bin/env python3
"""What an installation holds, as a user's system would get it.

usage: install_test.py BUILD_DIR SOURCE_DIR [unittest arguments]
Install: cmake --install into a temporary prefix; the manual pages checked by man --warnings,
the menu entries by desktop-file-validate, the completion by bash. Package: cpack -G DEB and
lintian on the package.
"""

import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = SOURCE = ""
PROGRAMS = ["velorin%d" % n for n in range(1, 5)]
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]

EXPECTED_FILES = sorted(
    ["bin/" + p for p in PROGRAMS]
    + ["share/man/man6/%s.6.gz" % p for p in PROGRAMS]
    + ["share/applications/%s.desktop" % p for p in PROGRAMS]
    + ["share/bash-completion/completions/" + p for p in PROGRAMS]
    + ["share/icons/hicolor/scalable/apps/velorin.svg"]
    + ["share/icons/hicolor/%dx%d/apps/velorin.png" % (s, s) for s in ICON_SIZES]
    + ["share/doc/velorin/copyright", "share/doc/velorin/changelog.gz"]
    + ["share/xscreensaver/config/%s.xml" % p for p in PROGRAMS]
    + ["lib/velorin/velorin-video.so"])


def need(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        raise AssertionError("not installed: %s (tools/setup installs tools/packages.txt)" % ", ".join(missing))


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, name), root) for name in names]
    return sorted(found)


def help_options(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    return re.findall(r"^  (--[a-z-]+)", text, re.M)


def help_summary(program):
    """The first sentence of --help's paragraph: the program's summary."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    return text.splitlines()[1].split(". ")[0]


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="velorin-install-")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_the_files_and_the_programs(self):
        self.assertEqual(files_under(self.prefix), EXPECTED_FILES)
        for program in PROGRAMS:
            result = subprocess.run([self.path("bin", program), "--version"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0)
            self.assertRegex(result.stdout, r"^%s \d+\.\d+\.\d+\n$" % program)

    def test_an_installed_program_records_video_through_its_module(self):
        with tempfile.TemporaryDirectory() as folder:
            for extension, head in (("gif", b"GIF89a"), ("mp4", b"ftyp")):
                with self.subTest(extension):
                    path = os.path.join(folder, "out." + extension)
                    result = subprocess.run([self.path("bin", "velorin2"), "--backend=headless", "--script=70 key Esc",
                                             "--record=" + path, "--record-scale=1"], capture_output=True, timeout=60)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(path, "rb") as f:
                        self.assertIn(head, f.read(8))

    def test_manual_pages_are_clean_and_name_every_option(self):
        need("man")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = self.path("share", "man", "man6", program + ".6.gz")
                result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                text = result.stdout
                self.assertIn(program.upper() + "(6)", text)
                options = text[text.index("\nOPTIONS\n"):text.index("\nEXIT STATUS\n")]
                for option in help_options(self.path("bin", program)):
                    self.assertRegex(options, r"\n {7}%s(=|\s)" % re.escape(option))
                for code in ["0", "2", "255"]:
                    self.assertRegex(text[text.index("\nEXIT STATUS\n"):], r"\n {7}%s\s" % code)
                if program != "velorin1":
                    self.assertIn("%s [platform options] [':)']" % program, text)
                # The NAME line is the help's summary, with a small first letter.
                summary = help_summary(self.path("bin", program))
                with gzip.open(page, "rt") as f:
                    self.assertIn("\n%s \\- %s%s\n" % (program, summary[0].lower(), summary[1:]), f.read())

    def test_menu_entries_validate_and_start_installed_programs(self):
        need("desktop-file-validate")
        for program in PROGRAMS:
            with self.subTest(program=program):
                entry = self.path("share", "applications", program + ".desktop")
                result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
                with open(entry) as f:
                    text = f.read()
                # A prefix of one's own is on no one's PATH: the entry names the program by its path.
                installed = self.path("bin", program)
                self.assertIn("\nExec=%s\n" % installed, text)
                self.assertIn("\nIcon=velorin\n", text)
                self.assertIn("\nComment=%s\n" % help_summary(self.path("bin", program)), text)
                if program != "velorin1":
                    self.assertIn('\nExec=%s ":)"\n' % installed, text)

    def test_icons_are_the_svg_and_its_sizes(self):
        svg = ElementTree.parse(self.path("share", "icons", "hicolor", "scalable", "apps", "velorin.svg")).getroot()
        self.assertTrue(svg.tag.endswith("svg"))
        self.assertGreaterEqual(len(svg.iter("{http://www.w3.org/2000/svg}rect").__next__().attrib), 4)
        for size in ICON_SIZES:
            with open(self.path("share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "velorin.png"), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))

    def test_screensaver_settings_name_the_program_and_choices_it_takes(self):
        # XScreenSaver's settings dialog adds the checked and selected arg-sets to the command.
        for program in PROGRAMS:
            with self.subTest(program=program):
                root = ElementTree.parse(self.path("share", "xscreensaver", "config", program + ".xml")).getroot()
                self.assertEqual((root.tag, root.get("name")), ("screensaver", program))
                self.assertEqual([c.get("arg") for c in root.iter("command")], ["--saver"])
                warm = [b.get("arg-set") for b in root.iter("boolean")]
                self.assertEqual(warm, [] if program == "velorin1" else ["--warm"])
                scales = [o.get("arg-set") for o in root.iter("option")]
                self.assertEqual(scales, [None, "--scale=nearest", "--scale=smooth", "--scale=integer"])
                self.assertTrue(root.find("_description").text.strip())
                for args in [shlex.split(a) for a in warm + scales if a]:
                    result = subprocess.run([self.path("bin", program), "--saver", "--root", *args, "--version"],
                                            capture_output=True, text=True)
                    self.assertEqual((result.returncode, result.stderr), (0, ""), args)

    def complete(self, *words):
        """The completions bash offers for the words, the last one being completed."""
        script = self.path("share", "bash-completion", "completions", words[0])
        # Bash splits words at '=' as COMP_WORDBREAKS says.
        split = []
        for word in words:
            parts = re.split(r"(=)", word)
            split += [p for p in parts if p != ""] or [""]
        if words[-1].endswith("="):
            split.append("")
        quoted = " ".join("'%s'" % w.replace("'", "'\\''") for w in split)
        command = ('source "$1"; COMP_WORDS=(%s); COMP_CWORD=%d; compopt() { :; }; _velorin; '
                   'printf "%%s\\n" "${COMPREPLY[@]}"' % (quoted, len(split) - 1))
        result = subprocess.run(["bash", "-c", command, "bash", script], capture_output=True, text=True)
        self.assertEqual(result.stderr, "")
        return [line for line in result.stdout.splitlines() if line]

    def test_completion_offers_the_options_of_the_table(self):
        options = help_options(self.path("bin", "velorin2"))
        offered = [name.rstrip("=") for name in self.complete("velorin2", "--")]
        self.assertEqual(sorted(offered), sorted(o for o in options if o != "--"))
        self.assertEqual(sorted(self.complete("velorin3", "--sc")),
                         ["--scale=", "--screenshot-key=", "--screenshots=", "--script-file=", "--script="])
        self.assertEqual(self.complete("velorin2", "--backend="), ["window", "terminal", "headless"])
        self.assertEqual(self.complete("velorin2", "--backend=h"), ["headless"])
        # Every value the option table knows by name, and no placeholder.
        for option, values in [("--scale=", ["sharp", "nearest", "smooth", "integer"]), ("--render=", ["surface", "gpu"]),
                               ("--cpu-speed=", ["max"]), ("--record-format=", ["gif", "webp", "mp4", "webm", "mkv"]),
                               ("--lock-keys=F1", ["F1", "F10", "F11", "F12"]),
                               ("--lock-keys=F7,Pa", ["F7,PageUp", "F7,PageDown"]), ("--lock-keys=no", ["none"])]:
            with self.subTest(option=option):
                self.assertEqual(self.complete("velorin2", option), values)
        for program in PROGRAMS:
            self.assertEqual(self.complete(program, ""), [] if program == "velorin1" else ["':)'"])
        self.assertEqual(self.complete("velorin2", "--", "--ba"), [])
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "frames"))
            open(os.path.join(folder, "file"), "w").close()
            self.assertEqual(self.complete("velorin2", "--capture=" + folder + "/"),
                             [os.path.join(folder, "frames")])
            self.assertEqual(sorted(self.complete("velorin2", "--record=" + folder + "/")),
                             [os.path.join(folder, "file"), os.path.join(folder, "frames")])

    def test_documents_are_refused_for_the_wrong_program(self):
        docs = os.path.join(BUILD, "data", "velorin_docs")
        data = os.path.join(BUILD, "data")
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "out")
            for arguments, says in [
                    (["manual", os.path.join(data, "velorin2.6.template"), "velorin1", output],
                     "velorin1 takes no argument, but the template names {{argument}}"),
                    (["manual", os.path.join(data, "velorin1.6.template"), "velorin2", output],
                     "velorin2 takes an argument, but the template names none"),
                    (["desktop", os.path.join(data, "velorin1.desktop.template"), "velorin5", output],
                     "velorin5 is no program of the programs' table"),
                    (["completion", output, "velorin1", "velorin2", "velorin3"],
                     "the build's programs (velorin1 velorin2 velorin3) are not the table's")]:
                with self.subTest(arguments=arguments[:3]):
                    result = subprocess.run([docs] + arguments, capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(says, result.stderr)
                    self.assertFalse(os.path.exists(output))

    def test_run_program_refuses_a_program_that_is_not_there(self):
        result = subprocess.run([os.path.join(SOURCE, "tools", "run-program"), "velorin5"], capture_output=True,
                                text=True, timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, "")
        self.assertIn("'velorin5'", result.stderr)
        self.assertIn("velorin1, velorin2, velorin3 and velorin4", result.stderr)


class DebianPackage(unittest.TestCase):
    def test_package_holds_the_installation_and_lintian_finds_no_error(self):
        need("cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian")
        with tempfile.TemporaryDirectory(prefix="velorin-package-") as folder:
            subprocess.run(["cpack", "-G", "DEB", "-B", folder], cwd=BUILD, check=True, capture_output=True)
            packages = [name for name in os.listdir(folder) if name.endswith(".deb")]
            self.assertEqual(len(packages), 1, packages)
            package = os.path.join(folder, packages[0])
            listing = subprocess.run(["dpkg-deb", "-c", package], capture_output=True, text=True, check=True).stdout
            files = sorted(line.split()[-1][len("./usr/"):] for line in listing.splitlines() if line[0] == "-")
            self.assertEqual(files, EXPECTED_FILES)
            depends = subprocess.run(["dpkg-deb", "-f", package, "Depends"], capture_output=True, text=True,
                                     check=True).stdout
            # The video module's FFmpeg libraries too, which the programs themselves do not link.
            for library in ["libsdl2-2.0-0", "libpng16-16", "libc6", "libavcodec"]:
                self.assertIn(library, depends)
            lintian = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, text=True)
            self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
            self.assertNotRegex(lintian.stdout, r"(?m)^E: ")


class InstallCommand(unittest.TestCase):
    """tools/install as a user runs it: into a prefix, and out again with --uninstall."""

    def install(self, *args):
        return subprocess.run([os.path.join(SOURCE, "tools", "install"), *args], capture_output=True, timeout=600)

    def test_install_then_uninstall_leaves_the_prefix_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            prefix = os.path.join(folder, "prefix")
            os.mkdir(prefix)
            mine = os.path.join(prefix, "share", "mine.txt")
            os.mkdir(os.path.dirname(mine))
            with open(mine, "w") as f:
                f.write("not the installation's\n")
            result = self.install("--prefix=" + prefix)
            self.assertEqual(result.returncode, 0, result.stderr[-2000:])
            self.assertEqual(files_under(prefix), sorted(EXPECTED_FILES + ["share/mine.txt", "share/velorin/installed-files"]))
            result = self.install("--uninstall", "--prefix", prefix)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(files_under(prefix), ["share/mine.txt"])
            self.assertEqual(sorted(os.listdir(prefix)), ["share"])
            result = self.install("--uninstall", "--prefix=" + prefix)
            self.assertEqual(result.returncode, 2)
            self.assertIn(b"nothing to uninstall", result.stderr)

    def test_a_prefix_that_cmake_cannot_take_is_refused_before_anything_is_made(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ["ends\\", "semi;colon", 'quo"te', "line\nend"]:
                with self.subTest(name=name):
                    result = self.install("--prefix=" + os.path.join(folder, name, "inner"))
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                    self.assertIn(b"the install cannot take", result.stderr)
            self.assertEqual(os.listdir(folder), [])


def main():
    global BUILD, SOURCE
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
