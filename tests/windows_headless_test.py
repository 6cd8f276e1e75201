#!/usr/bin/env python3
"""The Windows build in the headless backend under Wine, against the Linux build of the same tree:
the same seeds and scripts give the same frames (pixel indices and palettes), the same recordings
(frames, delays, loop), the same text, messages and exit codes; --overwrite replaces a file there.

Usage: windows_headless_test.py PREFIX WINDOWS_PROGRAMS LINUX_VELORIN1 .. LINUX_VELORIN4
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import windows_common as wc

PREFIX = ""
WINDOWS = ""
LINUX = {}


def windows_exe(number):
    return os.path.join(WINDOWS, "velorin%d.exe" % number)


class Pair:
    """One command line run by both builds, each in a fresh folder of its own."""

    def __init__(self, test, number, args, prepare=None):
        wc.require_wine(windows_exe(number), LINUX[number])
        self.folders = {}
        self.results = {}
        for side in ("linux", "windows"):
            folder = tempfile.mkdtemp(prefix="velorin-%s-" % side)
            test.addCleanup(subprocess.run, ["rm", "-rf", folder])
            if prepare:
                prepare(folder)
            if side == "linux":
                result = subprocess.run([LINUX[number], *args], cwd=folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=wc.RUN_TIMEOUT)
            else:
                result = wc.run_windows(PREFIX, windows_exe(number), args, folder)
                result.stdout = wc.text_lines(result.stdout)
                result.stderr = wc.text_lines(result.stderr)
            self.folders[side] = folder
            self.results[side] = result

    def path(self, side, *parts):
        return os.path.join(self.folders[side], *parts)


def assert_same_run(test, pair, mask=None):
    linux, windows = pair.results["linux"], pair.results["windows"]
    stderr = [linux.stderr, windows.stderr]
    if mask:
        stderr = [re.sub(mask, b"<masked>", text) for text in stderr]
    test.assertEqual(windows.returncode, linux.returncode, windows.stderr)
    test.assertEqual(windows.stdout, linux.stdout)
    test.assertEqual(stderr[1], stderr[0])


def assert_same_frames(test, pair, folder="cap"):
    names = sorted(os.listdir(pair.path("linux", folder)))
    test.assertTrue(names, "the Linux run captured nothing")
    test.assertEqual(sorted(os.listdir(pair.path("windows", folder))), names)
    for name in names:
        linux = wc.decoded_png(pair.path("linux", folder, name))
        windows = wc.decoded_png(pair.path("windows", folder, name))
        test.assertEqual(windows[0], linux[0], name)
        test.assertTrue(windows[1] == linux[1], "%s: the pixels differ" % name)
        test.assertTrue(windows[2] == linux[2], "%s: the palettes differ" % name)
    return names


# Each program with a fixed seed through its keys: lock toggles, velorin1's Space and Enter.
SCRIPTED_RUNS = [
    (1, [], 3, "35 capture; 70 num-lock; 100 capture; 120 key Space; 150 capture; 160 key Enter; 200 capture;"
               "210 num-lock; 211 scroll-lock; 260 capture; 300 key Esc"),
    (2, [":)"], 5, "70 capture; 71 num-lock; 140 capture; 141 num-lock; 142 scroll-lock; 210 capture;"
                   "211 scroll-lock; 280 capture; 300 key x"),
    (3, [], 7, "50 capture; 100 scroll-lock; 150 capture; 200 num-lock; 250 capture; 260 key Enter"),
    (4, [":)"], 11, "90 capture; 91 pause; 150 key a; 180 capture; 181 caps-lock; 250 capture; 320 key Esc"),
]


class SameFrames(unittest.TestCase):
    def test_every_program_captures_what_the_linux_build_captures(self):
        for number, words, seed, script in SCRIPTED_RUNS:
            with self.subTest(program=number):
                pair = Pair(self, number, ["--seed=%d" % seed, "--capture=cap", "--script=" + script, *words])
                assert_same_run(self, pair)
                self.assertEqual(pair.results["windows"].returncode, 0)
                self.assertEqual(len(assert_same_frames(self, pair)), script.count("capture"))

    def test_capture_every_and_the_default_ending(self):
        pair = Pair(self, 3, ["--seed=1", "--capture=cap", "--capture-every=100", ":)"])
        assert_same_run(self, pair)
        self.assertEqual(assert_same_frames(self, pair), ["frame-%06d.png" % f for f in range(100, 701, 100)])

    def test_the_gif_recording_has_the_linux_frames_delays_and_loop(self):
        pair = Pair(self, 4, ["--seed=2", "--record=run.gif", "--record-scale=2", "--script=160 key Esc"])
        # The LZW codes may differ between encoders, and with them the size in kB.
        assert_same_run(self, pair, mask=rb"\d+(\.\d+)? [kM]B")
        self.assertIn(b"recording 'run.gif' (GIF, 640 x 400, 35 frames a second)", pair.results["windows"].stderr)
        linux_loop, linux_frames = wc.decoded_gif(pair.path("linux", "run.gif"))
        windows_loop, windows_frames = wc.decoded_gif(pair.path("windows", "run.gif"))
        self.assertEqual(windows_loop, 0)
        self.assertEqual(windows_loop, linux_loop)
        self.assertEqual(len(windows_frames), len(linux_frames))
        self.assertEqual([d for d, _ in windows_frames], [d for d, _ in linux_frames])
        self.assertTrue(all(w == l for (_, w), (_, l) in zip(windows_frames, linux_frames)), "the frames differ")
        self.assertEqual([name for name in os.listdir(pair.folders["windows"])], ["run.gif"])

    def test_names_in_utf8(self):
        folder = "bilder-äöü-кадры"
        script = "skript-ß.txt"

        def prepare(where):
            with open(os.path.join(where, script), "w", encoding="utf-8") as f:
                f.write("70 capture\n140 capture\n150 key Esc\n")

        pair = Pair(self, 2, ["--seed=4", "--capture=" + folder, "--script-file=" + script], prepare)
        assert_same_run(self, pair)
        self.assertEqual(assert_same_frames(self, pair, folder), ["frame-000070.png", "frame-000140.png"])


class Messages(unittest.TestCase):
    def test_bad_options_and_scripts_say_the_same_line_with_exit_code_2(self):
        cases = [
            ["--bogus"],
            ["--seed=x"],
            ["--script=70 fly"],
            ["--script-file=missing.txt"],
            ["--capture=no/such/folder"],
            ["--script=70 capture"],
            ["--record=film.png"],
            ["--record=no/such/film.gif"],
            ["--scale=huge"],
        ]
        for args in cases:
            with self.subTest(args=args):
                pair = Pair(self, 2, ["--backend=headless", *args])
                assert_same_run(self, pair)
                self.assertEqual(pair.results["windows"].returncode, 2)
                self.assertEqual(pair.results["windows"].stderr.count(b"\n"), 1)

    def test_what_windows_builds_do_not_have_is_refused_in_one_line(self):
        cases = [
            (["--backend=terminal"], b"the terminal backend is not in Windows builds"),
            (["--backend=headless", "--record=film.webp"], b"WebP and video recording are Linux only"),
            (["--record-format=webp"], b"WebP and video recording are Linux only"),
            (["--window-id=0x1a00007"], b"X window, which Windows builds have not"),
            (["--root", "--saver"], b"X window, which Windows builds have not"),
        ]
        wc.require_wine(windows_exe(3))
        with tempfile.TemporaryDirectory() as folder:
            for args, line in cases:
                with self.subTest(args=args):
                    result = wc.run_windows(PREFIX, windows_exe(3), args, folder)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(wc.text_lines(result.stderr).count(b"\n"), 1, result.stderr)
                    self.assertIn(line, result.stderr)
                    self.assertEqual(os.listdir(folder), [])

    def test_help_offers_neither_the_terminal_nor_webp(self):
        wc.require_wine(windows_exe(2))
        with tempfile.TemporaryDirectory() as folder:
            result = wc.run_windows(PREFIX, windows_exe(2), ["--help"], folder)
        self.assertEqual(result.returncode, 0)
        text = wc.text_lines(result.stdout)
        self.assertIn(b"--backend=window|headless", text)
        self.assertIn(b"--record-format=gif ", text)
        self.assertNotIn(b"webp", text.lower())
        self.assertNotIn(b"terminal", text.lower())
        for option in (b"--window-id", b"--root", b"--saver", b"--render=surface|gpu"):
            self.assertNotIn(option, text)

    def test_ctrl_break_ends_with_255_and_no_closing_text(self):
        pair = Pair(self, 2, ["--seed=1", "--backend=headless", "--script=100 ctrl-break"])
        assert_same_run(self, pair)
        self.assertEqual(pair.results["windows"].returncode, 255)

    def test_files_there_are_never_replaced(self):
        def prepare(where):
            os.mkdir(os.path.join(where, "cap"))
            with open(os.path.join(where, "cap", "frame-000070.png"), "wb") as f:
                f.write(b"mine")
            with open(os.path.join(where, "film.gif"), "wb") as f:
                f.write(b"mine too")

        pair = Pair(self, 3, ["--seed=1", "--capture=cap", "--script=70 capture; 80 capture; 90 key Esc"], prepare)
        assert_same_run(self, pair)
        self.assertIn(b"is already there; it is not replaced", pair.results["windows"].stderr)
        for side in ("linux", "windows"):
            with open(pair.path(side, "cap", "frame-000070.png"), "rb") as f:
                self.assertEqual(f.read(), b"mine")
            self.assertEqual(sorted(os.listdir(pair.path(side, "cap"))), ["frame-000070.png", "frame-000080.png"])
        refused = Pair(self, 3, ["--backend=headless", "--record=film.gif"], prepare)
        assert_same_run(self, refused)
        self.assertEqual(refused.results["windows"].returncode, 2)
        with open(refused.path("windows", "film.gif"), "rb") as f:
            self.assertEqual(f.read(), b"mine too")

    def test_overwrite_replaces_the_recording_and_a_second_run_replaces_it_again(self):
        def prepare(where):
            with open(os.path.join(where, "film.gif"), "wb") as f:
                f.write(b"mine")

        args = ["--seed=2", "--record=film.gif", "--overwrite", "--script=40 key Esc"]
        pair = Pair(self, 3, args, prepare)
        assert_same_run(self, pair, mask=rb"\d+(\.\d+)? [kM]B")
        self.assertEqual(pair.results["windows"].returncode, 0)
        linux = wc.decoded_gif(pair.path("linux", "film.gif"))
        for run in range(2):
            with self.subTest(run=run):
                if run:
                    again = wc.run_windows(PREFIX, windows_exe(3), args, pair.folders["windows"])
                    self.assertEqual(again.returncode, 0, again.stderr)
                    self.assertEqual(wc.text_lines(again.stderr), pair.results["windows"].stderr)
                self.assertEqual(os.listdir(pair.folders["windows"]), ["film.gif"])
                windows = wc.decoded_gif(pair.path("windows", "film.gif"))
                self.assertEqual(windows[0], linux[0])
                self.assertEqual([d for d, _ in windows[1]], [d for d, _ in linux[1]])
                self.assertTrue(all(w == l for (_, w), (_, l) in zip(windows[1], linux[1])), "the frames differ")


def gif_width(path):
    """The logical screen width of a GIF file."""
    with open(path, "rb") as f:
        head = f.read(8)
    return head[6] | head[7] << 8


def quoted(path):
    """A path as messages quote it (outside_text.h): a backslash doubled."""
    return ("'" + path.replace("\\", "\\\\") + "'").encode()


class SettingsFile(unittest.TestCase):
    """The settings file velorin\\velorin.conf in the user's roaming application data folder, where
    Windows says that folder is: in the prefix's profile, or moved to a folder of another name."""

    SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"

    def setUp(self):
        wc.require_wine(windows_exe(2), LINUX[2])
        users = os.path.join(PREFIX, "drive_c", "users")
        names = [name for name in os.listdir(users) if name != "Public"]
        self.assertEqual(len(names), 1, names)
        self.profile = os.path.join(users, names[0])
        self.windows_profile = "C:\\users\\" + names[0]
        self.use_folder("AppData\\Roaming")

    def use_folder(self, name):
        """The roaming folder is the profile's folder name (Windows' spelling) from now on."""
        self.folder = os.path.join(self.profile, *name.split("\\"), "velorin")
        self.windows_path = self.windows_profile + "\\" + name + "\\velorin\\velorin.conf"
        os.makedirs(self.folder, exist_ok=True)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def move_roaming_folder(self, name):
        """Has Windows name the profile's folder name as the roaming folder, until the test ends."""
        query = subprocess.run([wc.WINE, "reg", "query", self.SHELL_FOLDERS, "/v", "AppData"],
                               env=wc.wine_env(PREFIX), stdout=subprocess.PIPE, timeout=wc.RUN_TIMEOUT, check=True)
        original = re.search(rb"AppData\s+REG_EXPAND_SZ\s+(\S+)", query.stdout).group(1).decode()
        self.set_roaming(self.windows_profile + "\\" + name)
        self.addCleanup(self.set_roaming, original)
        self.use_folder(name)

    def set_roaming(self, value):
        subprocess.run([wc.WINE, "reg", "add", self.SHELL_FOLDERS, "/v", "AppData", "/t", "REG_EXPAND_SZ", "/d",
                        value, "/f"], env=wc.wine_env(PREFIX), stdout=subprocess.DEVNULL, timeout=wc.RUN_TIMEOUT,
                       check=True)

    def run_with(self, text, *args):
        """velorin2.exe in a fresh folder of its own with text (None: as it is) as the file there."""
        if text is not None:
            with open(os.path.join(self.folder, "velorin.conf"), "w") as f:
                f.write(text)
        where = tempfile.mkdtemp(prefix="velorin-windows-")
        self.addCleanup(shutil.rmtree, where, True)
        result = wc.run_windows(PREFIX, windows_exe(2), list(args), where)
        result.stdout = wc.text_lines(result.stdout)
        result.stderr = wc.text_lines(result.stderr)
        result.folder = where
        return result

    def linux_line(self, text, *args):
        """The Linux build's one line for the same file, its path written as the Windows one."""
        with tempfile.TemporaryDirectory() as home:
            os.mkdir(os.path.join(home, "velorin"))
            path = os.path.join(home, "velorin", "velorin.conf")
            with open(path, "w") as f:
                f.write(text)
            result = subprocess.run([LINUX[2], *args], cwd=home, env=dict(os.environ, XDG_CONFIG_HOME=home),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=wc.RUN_TIMEOUT)
        self.assertEqual(result.returncode, 2, result.stderr)
        return result.stderr.replace(quoted(path), quoted(self.windows_path))

    def test_the_file_changes_a_run_under_the_command_line(self):
        text = "record-scale = 2\nscreenshots = ~/shots\n[velorin2]\nrecord-scale = 3\n[velorin3]\nrecord-scale = 4\n"
        for args, width in [([], 960), (["--record-scale=2"], 640), (["--no-config"], 640)]:
            with self.subTest(args=args):
                result = self.run_with(text, "--seed=1", "--script=10 key Esc", "--record=run.gif", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(gif_width(os.path.join(result.folder, "run.gif")), width)
        printed = self.run_with(None, "--print-config")
        self.assertEqual((printed.returncode, printed.stderr), (0, b""))
        self.assertIn(b"the settings file " + quoted(self.windows_path), printed.stdout)
        self.assertIn(b"Every program reads %APPDATA%\\velorin\\velorin.conf (in the user's roaming\n",
                      printed.stdout)
        # ~ is the user's profile folder.
        self.assertIn(b"\nscreenshots = " + self.windows_profile.encode() + b"/shots\n", printed.stdout)
        self.assertIn(b"\nrecord-scale = 3\n", printed.stdout)
        help_text = self.run_with(None, "--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn(b"\nSettings: every program reads %APPDATA%\\velorin\\velorin.conf at start", help_text.stdout)
        self.assertNotIn(b"XDG_CONFIG_HOME", help_text.stdout + printed.stdout)
        with open(os.path.join(self.folder, "velorin.conf")) as f:
            self.assertEqual(f.read(), text)

    def test_a_bad_line_is_the_linux_line_with_exit_code_2(self):
        cases = ["scal = sharp\n", "# ok\nfullscreen = yes\n", "[velorin9]\n", "seed = 3\n", "scale sharp\n",
                 "[velorin2]\nrecord-format = webp\n"]
        for text in cases:
            with self.subTest(text=text):
                result = self.run_with(text, "--backend=headless", "--seed=1")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(b"velorin2: settings file " + quoted(self.windows_path)))
                if "webp" not in text:
                    self.assertEqual(result.stderr, self.linux_line(text, "--backend=headless", "--seed=1"))
        # --no-config and --help pass over it.
        for args in (["--no-config"], ["--help"]):
            self.assertEqual(self.run_with(None, "--backend=headless", "--seed=1", *args).returncode, 0)

    def test_a_roaming_folder_whose_name_is_not_ascii(self):
        self.move_roaming_folder("Einstellungen-äß-кадры")
        result = self.run_with("record-scale = 3\n", "--seed=1", "--script=10 key Esc", "--record=run.gif")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(gif_width(os.path.join(result.folder, "run.gif")), 960)
        bad = self.run_with("bogus\n", "--backend=headless")
        self.assertEqual(bad.returncode, 2)
        self.assertEqual(bad.stderr, ("velorin2: settings file %s: line 1: 'bogus' is no setting: write key = value, "
                                      "as in scale = sharp\n" % quoted(self.windows_path).decode()).encode())

    def test_only_a_named_file_must_be_read(self):
        # A default file that is not there is none; one that cannot be read is a warning.
        os.rmdir(self.folder)
        self.assertEqual(self.run_with(None, "--backend=headless", "--seed=1").stderr, b"")
        os.makedirs(os.path.join(self.folder, "velorin.conf"))
        result = self.run_with(None, "--backend=headless", "--seed=1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"velorin2: cannot read the settings file " + quoted(self.windows_path) +
                         b": it is a folder; the run goes on without it\n")
        named = self.run_with(None, "--backend=headless", "--config=none.conf")
        self.assertEqual(named.returncode, 2)
        self.assertEqual(named.stderr, b"velorin2: cannot read the settings file 'none.conf': No such file or "
                         b"directory\n")


def main():
    global PREFIX, WINDOWS
    PREFIX = os.path.abspath(sys.argv[1])
    WINDOWS = os.path.abspath(sys.argv[2])
    for number, path in enumerate(sys.argv[3:7], start=1):
        LINUX[number] = path
    if wc.WINE:
        wc.start_session(PREFIX)
    try:
        unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[7:])
    finally:
        wc.stop_server(PREFIX)


if __name__ == "__main__":
    main()
