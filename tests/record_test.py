#!/usr/bin/env python3
"""Recordings, read back by decoders of their own (PIL for GIF and WebP, webpmux for WebP's
container): frame counts, delays, and frames equal to the headless PNG capture of the same
frames; the bad options; a full file system; and in the window under Xvfb, the record key and
the ways out of a recording.

usage: record_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when PIL cannot read animated WebP; the window's tests are skipped without
Xvfb, xdotool or libX11.
"""

import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (RUN_TIMEOUT, SKIPPED, XLIB, WindowCase, changing, credits_pattern, frames_in,  # noqa: E402
                     ignore_x_errors, missing_window_tools, png_rgb, poll, program, run_program, run_tests, start_program,
                     take_programs)

try:
    from PIL import Image, features
    HAVE_PIL = features.check("webp_anim")
except ImportError:
    HAVE_PIL = False

SCRIPT = "--script=140 key Esc"
LONG_SCRIPT = "--script=30000 key Esc"  # seconds of real time while recording: long enough to act on
GIF_DELAYS = [30, 30, 30, 30, 30, 30, 20]  # ms, as PIL gives GIF's centiseconds


def webp_delay(k):
    """WebP frame k's delay: the frames' show times in ms, rounded up, so 70 add up to 1000."""
    return math.ceil((k + 1) * 1000 / 70) - math.ceil(k * 1000 / 70)


def decode(path):
    """The frames as RGB bytes, their delays in ms and the size."""
    frames, delays = [], []
    with Image.open(path) as image:
        for k in range(image.n_frames):
            image.seek(k)
            image.load()
            frames.append(image.convert("RGB").tobytes())
            delays.append(image.info["duration"])
        return frames, delays, image.size


def captured(folder):
    return [os.path.join(folder, name) for name in frames_in(folder)]


def quoted(path):
    """A short path as the messages quote it (QuoteText): in single quotes, control bytes as \\xNN."""
    assert len(path.encode()) <= 64
    return "'" + "".join("\\x%02x" % ord(c) if ord(c) < 0x20 or ord(c) == 0x7F else c for c in path) + "'"


class HeadlessRecording(unittest.TestCase):
    def test_frames_and_delays_equal_the_png_capture(self):
        with tempfile.TemporaryDirectory() as folder:
            shots = os.path.join(folder, "shots")
            result = run_program(2, "--seed=5", "--script=0 capture; 140 key Esc", "--capture=" + shots,
                                 "--capture-every=1")
            self.assertEqual(result.returncode, 0, result.stderr)
            pngs = captured(shots)
            # The picture's frames: about two seconds, then the fade.
            self.assertGreater(len(pngs), 140)
            for extension, kept, delay in (("gif", pngs[::2], lambda k: GIF_DELAYS[k % 7]), ("webp", pngs, webp_delay)):
                with self.subTest(extension):
                    path = os.path.join(folder, "flow." + extension)
                    result = run_program(2, "--seed=5", SCRIPT, "--record=" + path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertRegex(result.stdout, b"\\A" + credits_pattern(2) + b"\\Z")
                    frames, delays, size = decode(path)
                    self.assertEqual(size, (320, 200))
                    self.assertEqual(len(frames), len(kept))
                    self.assertEqual(delays, [delay(k) for k in range(len(frames))])
                    for k, png in enumerate(kept):
                        self.assertTrue(frames[k] == png_rgb(png), "frame %d differs from %s" % (k, png))
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 2, lines)
                    self.assertTrue(lines[0].startswith("velorin2: recording " + quoted(path)), lines)
                    seconds = sum(delays) / 1000
                    self.assertEqual(lines[1][:lines[1].rindex(",")], "velorin2: recorded %s: %d frames, %.2f s"
                                     % (quoted(path), len(frames), seconds))
                    # The same options and script, the same bytes.
                    again = os.path.join(folder, "again." + extension)
                    self.assertEqual(run_program(2, "--seed=5", SCRIPT, "--record=" + again).returncode, 0)
                    with open(path, "rb") as a, open(again, "rb") as b:
                        self.assertTrue(a.read() == b.read(), "two runs gave different files")
            if shutil.which("webpmux"):
                info = subprocess.run(["webpmux", "-info", os.path.join(folder, "flow.webp")], capture_output=True,
                                      text=True).stdout.splitlines()
                rows = [line.split() for line in info if line.strip()[:1].isdigit()]
                self.assertEqual(len(rows), len(pngs))
                # Every frame whole and lossless: 320 x 200 at 0,0.
                self.assertEqual({tuple(r[1:6]) + (r[-1],) for r in rows}, {("320", "200", "no", "0", "0", "lossless")})

    def test_scale_enlarges_pixel_for_pixel(self):
        with tempfile.TemporaryDirectory() as folder:
            shots = os.path.join(folder, "shots")
            result = run_program(3, "--seed=2", "--script=30 capture; 40 key Esc", "--capture=" + shots)
            self.assertEqual(result.returncode, 0, result.stderr)
            for extension in ("gif", "webp"):
                with self.subTest(extension):
                    path = os.path.join(folder, "big." + extension)
                    result = run_program(3, "--seed=2", "--script=40 key Esc", "--record=" + path, "--record-scale=3")
                    self.assertEqual(result.returncode, 0, result.stderr)
                    frames, delays, size = decode(path)
                    self.assertEqual(size, (960, 600))
                    self.assertIn(png_rgb(os.path.join(shots, "frame-000030.png"), 3), frames)

    def test_ctrl_break_leaves_a_whole_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "break.webp")
            result = run_program(4, "--script=100 ctrl-break", "--record=" + path)
            self.assertEqual(result.returncode, 255, result.stderr)
            frames, delays, _ = decode(path)
            self.assertGreater(len(frames), 50)
            self.assertEqual(os.listdir(folder), ["break.webp"])

    def test_bad_record_options_exit_2_before_the_run(self):
        with tempfile.TemporaryDirectory() as folder:
            existing = os.path.join(folder, "there.gif")
            open(existing, "wb").close()
            cases = [
                (["--record=flow.png"], "--record needs a file name ending in .gif or .webp, not 'flow.png'"),
                (["--record=" + folder + "/missing/flow.gif"], "No such file or directory"),
                (["--record=" + existing + "/flow.gif"], "is not a folder"),
                (["--record=" + existing], "the file exists and is not replaced"),
                (["--record-scale=0"], "--record-scale needs a whole number from 1 to 8, not '0'"),
                (["--record-scale=9"], "--record-scale needs a whole number from 1 to 8, not '9'"),
                (["--record-format=webp"], "--record-format belongs to the window"),
                (["--record-format=png", "--backend=window"], "unknown recording format 'png' (use gif or webp)"),
                # Nothing records without --record where there is no record key.
                (["--record-scale=2"], "--record-scale needs --record=FILE with the headless backend"),
                (["--record-scale=2", "--backend=terminal"], "--record-scale needs --record=FILE with the terminal"),
                # A name longer than the folder can hold.
                (["--record=" + folder + "/" + "n" * 252 + ".gif"], "File name too long"),
            ]
            for args, message in cases:
                with self.subTest(args):
                    result = run_program(2, *args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, b"")
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(message, lines[0])
            self.assertEqual(os.listdir(folder), ["there.gif"])

    def start_recording(self, *args):
        """velorin2 recording a long run (LONG_SCRIPT unless args name a script), once its first
        line, the recording's start, is read: (the process, that line)."""
        script = [] if any(a.startswith("--script") for a in args) else [LONG_SCRIPT]

        def default_signals():
            # The run's parent may ignore them (nohup); the test's signals must reach it.
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(number, signal.SIG_DFL)
        run = start_program(2, "--seed=5", *script, *args, preexec_fn=default_signals)
        self.addCleanup(run.stderr.close)
        self.addCleanup(run.stdout.close)
        self.addCleanup(lambda: run.poll() is None and run.kill())
        return run, run.stderr.readline().decode()

    def test_signals_finish_the_recording_and_end_the_run_by_the_signal(self):
        for number, extension in ((signal.SIGTERM, "gif"), (signal.SIGINT, "webp"), (signal.SIGHUP, "gif")):
            with self.subTest(signal.Signals(number).name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "flow." + extension)
                run, first = self.start_recording("--record=" + path)
                self.assertTrue(first.startswith("velorin2: recording "), first)
                # Some frames in the file by now.
                self.assertTrue(poll(lambda: sum(os.path.getsize(os.path.join(folder, n))
                                                 for n in os.listdir(folder)) > 200000, 10), os.listdir(folder))
                run.send_signal(number)
                out, err = run.communicate(timeout=RUN_TIMEOUT)
                self.assertEqual(run.returncode, -number, err)
                self.assertEqual(out, b"")
                self.assertEqual(os.listdir(folder), ["flow." + extension])
                frames, _, _ = decode(path)
                self.assertGreater(len(frames), 5)
                lines = err.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("velorin2: recorded %s: %d frames" % (quoted(path), len(frames))),
                                lines)

    def test_a_signal_finishes_the_recording_of_a_run_that_fell_back_to_headless(self):
        # No display and no terminal: the window does not open and the run goes on headless,
        # which then takes the signals in its place.
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

        def default_signals():
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "flow.webp")
            run = subprocess.Popen([program(2), "--seed=5", "--record=" + path, "--record-scale=4"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=environment, preexec_fn=default_signals)
            self.addCleanup(lambda: run.poll() is None and run.kill())
            self.assertTrue(poll(lambda: sum(os.path.getsize(os.path.join(folder, n))
                                             for n in os.listdir(folder)) > 200000, 10), os.listdir(folder))
            run.send_signal(signal.SIGTERM)
            out, err = run.communicate(timeout=RUN_TIMEOUT)
            self.assertEqual(run.returncode, -signal.SIGTERM, err)
            self.assertEqual(os.listdir(folder), ["flow.webp"])
            frames, _, _ = decode(path)
            self.assertGreater(len(frames), 5)
            self.assertIn(b"velorin2: recorded ", err)

    def test_a_name_taken_during_the_run_gives_the_next_free_name(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "flow.gif")
            run, first = self.start_recording("--script=1000 key Esc", "--record=" + path)
            self.assertTrue(first.startswith("velorin2: recording "), first)
            for name in ("flow.gif", "flow-1.gif"):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"mine")
            out, err = run.communicate(timeout=RUN_TIMEOUT)
            self.assertEqual(run.returncode, 0, err)
            self.assertEqual(sorted(os.listdir(folder)), ["flow-1.gif", "flow-2.gif", "flow.gif"])
            for name in ("flow.gif", "flow-1.gif"):
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(f.read(), b"mine")
            lines = err.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r"^velorin2: recorded %s \(the name %s was taken during the run\): \d+ frames, "
                             % (re.escape(quoted(folder + "/flow-2.gif")), re.escape(quoted(path))))
            # The whole run, as it is where the name stays free.
            free = os.path.join(folder, "free.gif")
            self.assertEqual(run_program(2, "--seed=5", "--script=1000 key Esc", "--record=" + free).returncode, 0)
            with open(free, "rb") as a, open(os.path.join(folder, "flow-2.gif"), "rb") as b:
                self.assertTrue(a.read() == b.read(), "the file under the next name differs")

    def test_a_finished_recording_that_cannot_be_named_keeps_its_temporary_name(self):
        with tempfile.TemporaryDirectory() as folder:
            # The longest name the folder holds: NAME-1.gif is one too long.
            name = "n" * 251 + ".gif"
            path = os.path.join(folder, name)
            run, first = self.start_recording("--script=1000 key Esc", "--record=" + path)
            self.assertTrue(first.startswith("velorin2: recording '"), first)
            with open(path, "wb") as f:
                f.write(b"mine")
            out, err = run.communicate(timeout=RUN_TIMEOUT)
            self.assertEqual(run.returncode, 0, err)
            hidden = [n for n in os.listdir(folder) if n != name]
            self.assertEqual(len(hidden), 1, os.listdir(folder))
            self.assertTrue(hidden[0].startswith(".nnnn") and hidden[0].endswith(".tmp"), hidden)
            self.assertGreater(len(decode(os.path.join(folder, hidden[0]))[0]), 300)
            lines = err.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn(" is finished but cannot be named: ", lines[0])
            self.assertIn("; it is kept in its folder as '." + hidden[0][1:40], lines[0])

    def test_names_up_to_the_longest_the_folder_holds_are_recorded(self):
        # The temporary name beside them is cut short to fit.
        for length in (243, 250, 255):
            with self.subTest(length), tempfile.TemporaryDirectory() as folder:
                name = "\u00e9" * ((length - 4) // 2) + "n" * ((length - 4) % 2) + ".gif"
                self.assertEqual(len(name.encode()), length)
                result = run_program(2, SCRIPT, "--record=" + os.path.join(folder, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.listdir(folder), [name])
                self.assertGreater(len(decode(os.path.join(folder, name))[0]), 50)
                self.assertIn(b": recorded '", result.stderr)

    def test_messages_quote_the_path(self):
        with tempfile.TemporaryDirectory() as folder:
            # Escape sequences reach the terminal as text, in every line that names the path.
            path = os.path.join(folder, "\x1b[31mred\x07.gif")
            result = run_program(2, SCRIPT, "--record=" + path)
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stderr.decode().splitlines()
            self.assertEqual(len(lines), 2, lines)
            self.assertEqual(lines[0], "velorin2: recording %s (GIF, 320 x 200, 35 frames a second)" % quoted(path))
            self.assertTrue(lines[1].startswith("velorin2: recorded %s: " % quoted(path)), lines)
            self.assertIn("\\x1b[31mred\\x07.gif", quoted(path))
            result = run_program(2, SCRIPT, "--record=" + path)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.decode(), "velorin2: cannot record to %s: the file exists and is not "
                             "replaced\n" % quoted(path))
            # A long path that works and one of 100 kB that cannot: lines of a few dozen bytes of it.
            deep = os.path.join(folder, *["d" * 200] * 15)
            os.makedirs(deep)
            long_path = os.path.join(deep, "flow.gif")
            for args, code in ((["--record=" + long_path], 0), (["--record=" + "/x" * 50000 + ".gif"], 2)):
                with self.subTest(code=code):
                    result = run_program(2, SCRIPT, *args)
                    self.assertEqual(result.returncode, code, result.stderr[:1000])
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 2 if code == 0 else 1, result.stderr[:1000])
                    for line in lines:
                        self.assertLess(len(line), 250, line[:1000])
                        self.assertIn(b"...'", line)
            self.assertEqual(os.listdir(deep), ["flow.gif"])

    def mounted_tmpfs(self, options):
        """A folder with a small file system of its own, unmounted and removed at the end."""
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("mounting a small file system needs root")
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", folder], capture_output=True)
        return folder

    def test_full_file_system_is_one_error_and_leaves_no_file(self):
        folder = self.mounted_tmpfs("size=256k")
        for extension in ("gif", "webp"):
            with self.subTest(extension):
                path = os.path.join(folder, "full." + extension)
                result = run_program(2, SCRIPT, "--record=" + path)
                # The program goes on to its normal end.
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, b"\\A" + credits_pattern(2) + b"\\Z")
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertEqual(lines[1], "velorin2: recording %s failed: cannot write: No space left on device; "
                                 "the unfinished file is removed" % quoted(path))
                self.assertEqual(os.listdir(folder), [])

    def test_read_only_folder_exits_2(self):
        folder = self.mounted_tmpfs("size=64k,ro")
        result = run_program(2, "--record=" + folder + "/flow.gif")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.decode().splitlines(),
                         ["velorin2: cannot record to %s: cannot write into %s: Read-only file system"
                          % (quoted(folder + "/flow.gif"), quoted(folder))])


@unittest.skipIf(missing_window_tools(), "Xvfb, xdotool or libX11 is not installed")
class WindowRecording(WindowCase):

    def assert_valid(self, path, extension):
        """A whole file; its delays follow the frames' numbers, which a busy presenter skips."""
        frames, delays, size = decode(path)
        self.assertEqual(size, (320, 200))
        self.assertGreater(len(frames), 10)
        shortest = 20 if extension == "gif" else 14
        self.assertTrue(all(d >= shortest for d in delays), delays)
        return frames, delays

    def test_record_key_starts_and_stops_and_the_program_goes_on(self):
        for extension in ("gif", "webp"):
            with self.subTest(extension), tempfile.TemporaryDirectory() as folder:
                # A file with the first number already there is not replaced.
                open(os.path.join(folder, "velorin2-0001." + extension), "wb").close()
                run = self.start(2, "--screenshots=" + folder, "--record-format=" + extension)
                run.picture()
                self.assertEqual(run.title(), "velorin2")
                run.key("ctrl+alt+r")
                name = "velorin2-0002." + extension
                self.assertTrue(poll(lambda: run.title() == "velorin2 - recording " + name, 5), run.title())
                time.sleep(1.5)
                run.key("ctrl+alt+r")
                path = os.path.join(folder, name)
                self.assertTrue(poll(lambda: os.path.exists(path), 5), os.listdir(folder))
                self.assertTrue(poll(lambda: run.title() == "velorin2", 5), run.title())
                self.assertTrue(run.still_running(0.3))
                self.assertTrue(changing(run), "the rotation stopped")
                frames, delays = self.assert_valid(path, extension)
                # About a second and a half of the rotation, by the PC's clock even where a slow
                # build dropped frames; a frame repeats only where the CPU thread came late.
                self.assertGreater(sum(delays), 1000)
                self.assertGreater(len(set(frames)), len(frames) * 3 // 4)
                # A second recording, ended by the program's end: finished after the fade.
                run.key("ctrl+alt+r")
                self.assertTrue(poll(lambda: "recording" in run.title(), 5))
                time.sleep(0.5)
                run.key("a")
                code, out, err = run.finish()
                self.assertEqual(code, 0, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 4, lines)
                for line, number in zip(lines, (2, 2, 3, 3)):
                    self.assertIn("%s/velorin2-%04d.%s" % (folder, number, extension), line)
                self.assertRegex(lines[1], r": recorded .*: \d+ frames, \d+\.\d\d s, (\d+ kB|\d+\.\d MB)$")
                self.assert_valid(os.path.join(folder, "velorin2-0003." + extension), extension)
                self.assertEqual(sorted(os.listdir(folder)), ["velorin2-%04d.%s" % (n, extension) for n in (1, 2, 3)])

    def test_ways_out_leave_a_whole_file(self):
        cases = [
            ("Ctrl+Pause", lambda run: run.key("ctrl+Pause"), 255),
            ("window close", lambda run: run.server.display.close_window(run.window), 255),
            ("SIGTERM", lambda run: run.process.send_signal(signal.SIGTERM), -signal.SIGTERM),
        ]
        for name, action, code in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "out.gif")
                run = self.start(3, "--record=" + path)
                run.picture()
                time.sleep(1)
                action(run)
                returned, out, err = run.finish()
                self.assertEqual(returned, code, err)
                self.assertEqual(os.listdir(folder), ["out.gif"], err)
                self.assert_valid(path, "gif")
                self.assertIn("velorin3: recorded " + quoted(path), err)


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    if not HAVE_PIL:
        print("skipped: PIL with animated WebP is not installed (Debian: python3-pil)")
        return SKIPPED
    take_programs(sys.argv[1:5])
    if XLIB is not None:
        ignore_x_errors()
    return run_tests(sys.argv[5:])


if __name__ == "__main__":
    sys.exit(main())
