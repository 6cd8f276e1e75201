#!/usr/bin/env python3
"""The Windows build in the headless backend under Wine, against the Linux build of the same tree:
the same seeds and scripts give the same frames (pixel indices and palettes), the same recordings
(frames, delays, loop), the same text, messages and exit codes; --overwrite replaces a file there.

Usage: windows_headless_test.py PREFIX WINDOWS_PROGRAMS LINUX_VELORIN1 .. LINUX_VELORIN4
"""

import os
import re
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
