#!/usr/bin/env python3
"""Recordings, read back by decoders of their own (PIL for GIF and WebP, webpmux for WebP's
container, FFmpeg's ffmpeg and ffprobe for MP4, WebM and Matroska): frame counts, delays and
durations, and frames equal to the headless PNG capture of the same frames enlarged as the
recorder enlarges them (exactly for GIF, WebP and FFV1, within a PSNR for H.264 and VP9); the
4:3 default and the other sizes; GIF's frames of what changed; the script's record-start and
record-stop, --record-length, --overwrite and the seed in the file; the bad options; a full
file system; and in the window under Xvfb, the record key, --record-length and the ways out of
a recording.

usage: record_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when PIL cannot read animated WebP; the video tests are skipped without
ffmpeg and ffprobe, the comparison with gifsicle without gifsicle, the window's tests without
Xvfb, xdotool or libX11.
"""

import json
import math
import os
import re
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (RUN_TIMEOUT, SKIPPED, XLIB, WindowCase, changing, credits_pattern, enlarge,  # noqa: E402
                     frames_in, ignore_x_errors, missing_window_tools, png_rgb, poll, program, run_program, run_tests,
                     start_program, take_programs)

try:
    from PIL import Image, features
    HAVE_PIL = features.check("webp_anim")
except ImportError:
    HAVE_PIL = False

SCRIPT = "--script=140 key Esc"
LONG_SCRIPT = "--script=30000 key Esc"  # seconds of real time while recording: long enough to act on
GIF_DELAYS = [30, 30, 30, 30, 30, 30, 20]  # ms, as PIL gives GIF's centiseconds
HAVE_FFMPEG = shutil.which("ffmpeg") is not None and shutil.which("ffprobe") is not None
VIDEO_PSNR = 40  # dB, each frame of H.264 and VP9 against the exact frame in the same 4:2:0
# The recorder's colour conversion for 4:2:0 video (libswscale's flags).
VIDEO_CONVERSION = "scale=flags=bilinear+accurate_rnd+full_chroma_inp,format=yuv420p"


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


def capture_rgb(path):
    """A captured PNG as RGB bytes, read by PIL."""
    with Image.open(path) as image:
        return image.convert("RGB").tobytes()


def gif_blocks(path):
    """A GIF's frames as (left, top, width, height, colour table entries, transparent index or
    None) and its comments, walked block by block."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:6] == b"GIF89a", path
    flags = data[10]
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    frames, comments, transparent = [], [], None

    def sub_blocks(at):
        body = b""
        while data[at]:
            body += data[at + 1:at + 1 + data[at]]
            at += 1 + data[at]
        return body, at + 1

    while data[at] != 0x3B:
        if data[at] == 0x21:
            label = data[at + 1]
            body, at = sub_blocks(at + 2)
            if label == 0xF9:
                transparent = body[3] if body[0] & 1 else None
            elif label == 0xFE:
                comments.append(body)
        else:
            assert data[at] == 0x2C, "unknown block %02x at %d" % (data[at], at)
            left, top, width, height, image_flags = struct.unpack("<HHHHB", data[at + 1:at + 10])
            entries = 2 << (image_flags & 7) if image_flags & 0x80 else 0
            frames.append((left, top, width, height, entries, transparent))
            transparent = None
            _, at = sub_blocks(at + 10 + 3 * entries + 1)
    return frames, comments


def probe(path):
    """ffprobe's facts of the video stream and the container, and every packet's time."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                             "stream=codec_name,pix_fmt,width,height,time_base,r_frame_rate,duration:"
                             "format=duration:format_tags:packet=pts", "-of", "json", path],
                            capture_output=True, check=True)
    return json.loads(result.stdout)


def video_frames(path, width, height):
    """The frames decoded by ffmpeg as RGB bytes."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    size = 3 * width * height
    assert len(raw) % size == 0
    return [raw[k:k + size] for k in range(0, len(raw), size)]


def video_psnr(path, expected, width, height, folder):
    """Each decoded frame's PSNR (ffmpeg's, over Y, U and V) against the expected RGB frames
    converted to 4:2:0 as the recorder converts them; paired by their order."""
    stats = os.path.join(folder, "psnr.log")
    graph = ("[1:v]settb=1/70,setpts=N,%s[reference];[0:v]settb=1/70,setpts=N[decoded];"
             "[decoded][reference]psnr=stats_file=%s" % (VIDEO_CONVERSION, stats))
    subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                    "%dx%d" % (width, height), "-r", "70", "-i", "-", "-lavfi", graph, "-f", "null", "-"],
                   input=b"".join(expected), capture_output=True, check=True)
    with open(stats) as f:
        return [float(re.search(r"psnr_avg:(\S+)", line).group(1)) for line in f if line.strip()]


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
                    result = run_program(2, "--seed=5", SCRIPT, "--record=" + path, "--record-scale=1")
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
                    self.assertEqual(run_program(2, "--seed=5", SCRIPT, "--record=" + again, "--record-scale=1").returncode, 0)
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
                (["--record=flow.png"], "--record needs a file name ending in .gif or .webp (animations) or .mp4, .webm "
                                        "or .mkv (video), not 'flow.png'"),
                (["--record=" + folder + "/missing/flow.gif"], "No such file or directory"),
                (["--record=" + existing + "/flow.gif"], "is not a folder"),
                (["--record=" + existing], "the file exists and is not replaced"),
                (["--record-scale=0"], "--record-scale needs a whole number from 1 to 8, not '0'"),
                (["--record-scale=9"], "--record-scale needs a whole number from 1 to 8, not '9'"),
                (["--record-format=webp"], "--record-format belongs to the window"),
                (["--record-format=png", "--backend=window"],
                 "unknown recording format 'png' (use gif, webp, mp4, webm or mkv)"),
                # Nothing records without --record where there is no record key.
                (["--record-scale=2"], "--record-scale needs --record=FILE with the headless backend"),
                (["--record-scale=2", "--backend=terminal"], "--record-scale needs --record=FILE with the terminal"),
                (["--record-size=960x720"], "--record-size needs --record=FILE with the headless backend"),
                (["--record-length=5"], "--record-length needs --record=FILE with the headless backend"),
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

    @unittest.skipIf(os.environ.get("VELORIN_SANITIZED"), "under a sanitizer the encoder's finish outlasts the grace")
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
            result = run_program(2, SCRIPT, "--record=" + path, "--record-scale=1")
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stderr.decode().splitlines()
            self.assertEqual(len(lines), 2, lines)
            self.assertEqual(lines[0], "velorin2: recording %s (GIF, 320 x 200, 35 frames a second)" % quoted(path))
            self.assertTrue(lines[1].startswith("velorin2: recorded %s: " % quoted(path)), lines)
            self.assertIn("\\x1b[31mred\\x07.gif", quoted(path))
            result = run_program(2, SCRIPT, "--record=" + path)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.decode(), "velorin2: cannot record to %s: the file exists and is not "
                             "replaced (--overwrite replaces it)\n" % quoted(path))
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
        # Less than the smallest of them takes for the run: the WebP's 180 kB.
        folder = self.mounted_tmpfs("size=96k")
        for extension in ("gif", "webp", "mkv"):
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


class ShareableRecordings(unittest.TestCase):
    """The recordings as they are shared: 4:3, video, the script's start and stop, a length, the
    seed. One headless run of velorin3 (seed 2, Esc at frame 40, its fade after) is captured
    frame by frame; each recording of the same run is read back against it."""

    RUN = ("--seed=2", "--script=40 key Esc")

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="velorin-record-")
        shots = os.path.join(cls.folder, "shots")
        # The same keys, and a capture of frame 0, which --capture-every passes over.
        result = run_program(3, "--seed=2", "--script=0 capture; 40 key Esc", "--capture=" + shots,
                             "--capture-every=1")
        assert result.returncode == 0, result.stderr
        cls.captures = [capture_rgb(path) for path in captured(shots)]
        cls.enlarged = {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)

    def expected(self, width=640, height=480):
        if (width, height) not in self.enlarged:
            self.enlarged[width, height] = [enlarge(rgb, width, height) for rgb in self.captures]
        return self.enlarged[width, height]

    def record(self, name, *args, number=3, run=None, code=0):
        """The run recorded to name in a folder of the test's own; the file's path and the
        standard error's lines."""
        folder = tempfile.mkdtemp(dir=self.folder)
        path = os.path.join(folder, name)
        result = run_program(number, *(self.RUN if run is None else run), "--record=" + path, *args)
        self.assertEqual(result.returncode, code, result.stderr)
        return path, result.stderr.decode().splitlines()

    def assert_video_times(self, path, frames):
        """frames frames, the k-th shown at k / 70 s (to the container's millisecond), and the
        whole as long as they are."""
        facts = probe(path)
        base = facts["streams"][0]["time_base"].split("/")
        times = sorted(int(packet["pts"]) * int(base[0]) / int(base[1]) for packet in facts["packets"])
        self.assertEqual(len(times), frames)
        for k, time in enumerate(times):
            self.assertAlmostEqual(time - times[0], k / 70, delta=0.0006)
        self.assertAlmostEqual(float(facts["format"]["duration"]), frames / 70, delta=0.0011)
        return facts

    def test_every_format_is_4_3_by_default_and_shows_the_captured_frames(self):
        expected = self.expected()
        names = {"gif": "GIF", "webp": "lossless WebP", "mkv": "lossless FFV1 video", "mp4": "H.264 video",
                 "webm": "VP9 video"}
        for extension in ("gif", "webp", "mkv", "mp4", "webm"):
            with self.subTest(extension):
                if extension in ("mkv", "mp4", "webm") and not HAVE_FFMPEG:
                    self.skipTest("ffmpeg and ffprobe are not installed")
                path, lines = self.record("flow." + extension)
                self.assertIn("(%s, 640 x 480, %s frames a second)" % (names[extension],
                                                                       "35" if extension == "gif" else "70"), lines[0])
                if extension in ("gif", "webp"):
                    frames, delays, size = decode(path)
                    self.assertEqual(size, (640, 480))
                    kept = expected[::2] if extension == "gif" else expected
                    self.assertEqual(len(frames), len(kept))
                    delay = (lambda k: GIF_DELAYS[k % 7]) if extension == "gif" else webp_delay
                    self.assertEqual(delays, [delay(k) for k in range(len(frames))])
                    for k, frame in enumerate(frames):
                        self.assertTrue(frame == kept[k], "frame %d differs" % k)
                    continue
                facts = self.assert_video_times(path, len(expected))
                stream = facts["streams"][0]
                self.assertEqual((stream["width"], stream["height"], stream["r_frame_rate"]), (640, 480, "70/1"))
                self.assertEqual((stream["codec_name"], stream["pix_fmt"]),
                                 {"mkv": ("ffv1", "bgr0"), "mp4": ("h264", "yuv420p"),
                                  "webm": ("vp9", "yuv420p")}[extension])
                if extension == "mkv":
                    frames = video_frames(path, 640, 480)
                    self.assertEqual(len(frames), len(expected))
                    for k, frame in enumerate(frames):
                        self.assertTrue(frame == expected[k], "frame %d differs" % k)
                else:
                    psnr = video_psnr(path, expected, 640, 480, os.path.dirname(path))
                    self.assertEqual(len(psnr), len(expected))
                    self.assertGreaterEqual(min(psnr), VIDEO_PSNR, psnr)
                # The MP4's index comes first, so that a player can start at once.
                if extension == "mp4":
                    with open(path, "rb") as f:
                        head = f.read(40)
                    self.assertEqual(head[36:40], b"moov")

    def test_other_sizes_repeat_rows_and_columns(self):
        cases = [("gif", ["--record-size=400x300"], (400, 300)), ("webp", ["--record-size=960x720"], (960, 720)),
                 ("mkv", ["--record-size=400x300"], (400, 300)), ("gif", ["--record-scale=2"], (640, 400))]
        for extension, args, (width, height) in cases:
            with self.subTest(args=args, format=extension):
                if extension == "mkv" and not HAVE_FFMPEG:
                    self.skipTest("ffmpeg and ffprobe are not installed")
                path, lines = self.record("sized." + extension, *args)
                self.assertIn(", %d x %d, " % (width, height), lines[0])
                expected = self.expected(width, height)
                if extension == "mkv":
                    frames = video_frames(path, width, height)
                else:
                    frames, _, size = decode(path)
                    self.assertEqual(size, (width, height))
                kept = expected[::2] if extension == "gif" else expected
                self.assertEqual(len(frames), len(kept))
                self.assertTrue(all(frame == kept[k] for k, frame in enumerate(frames)), "a frame differs")

    def test_gif_frames_hold_what_changed(self):
        # A Pause holds the PC, so its frames repeat the last one: one transparent pixel each.
        with tempfile.TemporaryDirectory() as folder:
            shots = os.path.join(folder, "shots")
            path = os.path.join(folder, "held.gif")
            run = ["--seed=4", "--script=0 capture; 30 pause; 60 key a; 90 key Esc"]
            result = run_program(1, *run, "--record=" + path, "--capture=" + shots, "--capture-every=1")
            self.assertEqual(result.returncode, 0, result.stderr)
            expected = [enlarge(capture_rgb(png), 640, 480) for png in captured(shots)][::2]
            frames, _, _ = decode(path)
            self.assertEqual(len(frames), len(expected))
            self.assertTrue(all(frame == expected[k] for k, frame in enumerate(frames)), "a frame differs")
            blocks, _ = gif_blocks(path)
            self.assertEqual(blocks[0][:4], (0, 0, 640, 480))
            self.assertIsNone(blocks[0][5])
            for left, top, width, height, entries, transparent in blocks:
                self.assertLessEqual(left + width, 640)
                self.assertLessEqual(top + height, 480)
                self.assertTrue(transparent is None or transparent < entries)
            held = [k for k in range(1, len(frames)) if frames[k] == frames[k - 1]]
            self.assertGreater(len(held), 10)
            self.assertTrue(all(blocks[k][2:4] == (1, 1) and blocks[k][5] is not None for k in held))
            # The other frames: their own colours, a free one transparent, and some less than whole.
            changed = [b for k, b in enumerate(blocks) if k and k not in held]
            self.assertTrue(all(b[5] is not None and b[4] <= 32 for b in changed), changed)
            self.assertTrue(any(b[2] * b[3] < 640 * 480 for b in changed), changed)

    @unittest.skipIf(shutil.which("gifsicle") is None, "gifsicle is not installed")
    def test_gif_is_as_small_as_gifsicle_makes_it(self):
        # A busy picture: two seconds of velorin4 after a minute, every colour in use.
        run = ["--seed=7", "--script=4200 record-start; 4340 record-stop; 4350 key Esc"]
        path, _ = self.record("busy.gif", number=4, run=run)
        optimised = path + ".O3.gif"
        subprocess.run(["gifsicle", "-O3", "--no-warnings", path, "-o", optimised], check=True)
        self.assertLessEqual(os.path.getsize(path), 1.05 * os.path.getsize(optimised))
        frames, _, _ = decode(path)
        theirs, _, _ = decode(optimised)
        self.assertEqual(len(frames), 70)
        self.assertTrue(frames == theirs, "gifsicle reads other frames")

    def test_script_starts_and_stops_recordings(self):
        run = ["--seed=2", "--script=10 record-start; 20 record-stop; 25 record-start; 32 record-stop; 40 key Esc"]
        path, lines = self.record("spans.webp", run=run)
        folder = os.path.dirname(path)
        self.assertEqual(sorted(os.listdir(folder)), ["spans.webp", "velorin3-0001.webp"])
        self.assertEqual(len(lines), 4, lines)
        self.assertIn("recorded %s: 10 frames, 0.14 s" % quoted(path), lines[1])
        self.assertIn("recorded %s: 7 frames, 0.10 s" % quoted(os.path.join(folder, "velorin3-0001.webp")), lines[3])
        # The picture's first frame is frame 0, the capture's first.
        for name, first, count in (("spans.webp", 10, 10), ("velorin3-0001.webp", 25, 7)):
            frames, delays, _ = decode(os.path.join(folder, name))
            self.assertEqual(len(frames), count)
            self.assertTrue(frames == self.expected()[first:first + count], name)

    def test_record_length_ends_each_recording(self):
        for extension, frames, seconds in (("webp", 35, "0.50"), ("gif", 18, "0.50"), ("mp4", 35, "0.50")):
            with self.subTest(extension):
                if extension == "mp4" and not HAVE_FFMPEG:
                    self.skipTest("ffmpeg and ffprobe are not installed")
                run = ["--seed=2", "--script=5 record-start; 40 key Esc"]
                path, lines = self.record("short." + extension, "--record-length=0.5", run=run)
                self.assertIn("recorded %s: %d frames, %s s" % (quoted(path), frames, seconds), lines[1])
                if extension == "mp4":
                    self.assert_video_times(path, frames)
                    continue
                decoded, delays, _ = decode(path)
                kept = self.expected()[5:41:2] if extension == "gif" else self.expected()[5:40]
                self.assertTrue(decoded == kept, "the frames differ")

    def test_overwrite_replaces_a_file_and_only_when_asked(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "there.gif")
            with open(path, "wb") as f:
                f.write(b"not a recording")
            result = run_program(3, *self.RUN, "--record=" + path)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.decode().splitlines(), [
                "velorin3: cannot record to %s: the file exists and is not replaced (--overwrite replaces it)"
                % quoted(path)])
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"not a recording")
            result = run_program(3, *self.RUN, "--record=" + path, "--overwrite")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(os.listdir(folder), ["there.gif"])
            self.assertEqual(len(decode(path)[0]), len(self.captures[::2]))
            os.mkdir(os.path.join(folder, "a.gif"))
            result = run_program(3, *self.RUN, "--record=" + os.path.join(folder, "a.gif"), "--overwrite")
            self.assertEqual(result.returncode, 2)
            self.assertIn("is not a file", result.stderr.decode())

    def test_the_seed_is_in_the_file_and_repeats_the_run(self):
        for extension in ("gif", "webp", "mp4", "webm", "mkv"):
            with self.subTest(extension):
                if extension in ("mp4", "webm", "mkv") and not HAVE_FFMPEG:
                    self.skipTest("ffmpeg and ffprobe are not installed")
                path, lines = self.record("seeded." + extension)
                self.assertTrue(lines[1].endswith("; seed 2"), lines)
                if extension == "gif":
                    self.assertEqual(gif_blocks(path)[1], [b"velorin3 --seed=2"])
                elif extension == "webp":
                    with open(path, "rb") as f:
                        data = f.read()
                    self.assertEqual(data[20] & 0x04, 0x04)
                    self.assertIn(b">velorin3 --seed=2</rdf:li>", data[data.rindex(b"XMP "):])
                else:
                    tags = {k.lower(): v for k, v in probe(path)["format"]["tags"].items()}
                    self.assertEqual(tags["comment"], "velorin3 --seed=2")
        # Without --seed, the seed drawn at the start is said, and it makes the same file again.
        path, lines = self.record("drawn.gif", run=["--script=40 key Esc"])
        seed = re.search(r"; seed (\d+)$", lines[1]).group(1)
        again, _ = self.record("again.gif", run=["--seed=" + seed, "--script=40 key Esc"])
        with open(path, "rb") as a, open(again, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the drawn seed does not repeat the run")

    def test_bad_sizes_lengths_and_script_events_exit_2(self):
        size = ("--record-size needs a 4:3 size with even sides from 320x240 to 2560x1920, such as 640x480 or "
                "960x720, not '%s'")
        length = "--record-length needs a number of seconds above 0 and at most 86400, such as 10 or 2.5, not '%s'"
        cases = [(["--record-size=" + v], size % v)
                 for v in ("640x400", "160x120", "642x481", "2568x1926", "640", "640x", "x480", "640*480")]
        cases += [(["--record-length=" + v], length % v) for v in ("0", "-1", "1e3", "2.1234567", "86401", "abc")]
        cases += [
            (["--record-size=640x480", "--record-scale=2"], "give either --record-size or --record-scale, not both"),
            (["--record-scale=2", "--record-size=640x480"], "give either --record-size or --record-scale, not both"),
            (["--script=10 record-start"], "--script: line 1: record-start and record-stop need --record=FILE"),
            (["--script=10 key a\n20 record-stop"], "--script: line 2: record-start and record-stop need --record=FILE"),
        ]
        for args, message in cases:
            with self.subTest(args):
                result = run_program(3, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines(), ["velorin3: " + message])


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
                run = self.start(2, "--screenshots=" + folder, "--record-format=" + extension, "--record-scale=1")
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
                self.assertRegex(lines[1], r": recorded .*: \d+ frames, \d+\.\d\d s, (\d+ kB|\d+\.\d MB)"
                                 r"(, \d+ frames? dropped as the encoder fell behind)?; seed \d+$")
                self.assert_valid(os.path.join(folder, "velorin2-0003." + extension), extension)
                self.assertEqual(sorted(os.listdir(folder)), ["velorin2-%04d.%s" % (n, extension) for n in (1, 2, 3)])

    @unittest.skipUnless(HAVE_FFMPEG, "ffmpeg and ffprobe are not installed")
    def test_record_length_ends_video_recordings_and_the_program_goes_on(self):
        # --record's MP4 ends after its second by the PC's clock; then the key's WebM (the
        # format --record-format names) at the default 4:3 size ends the same way.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "second.mp4")
            run = self.start(2, "--record=" + path, "--record-length=1", "--screenshots=" + folder,
                             "--record-format=webm")
            run.picture()
            self.assertTrue(poll(lambda: os.path.exists(path), 10), os.listdir(folder))
            self.assertTrue(run.still_running(0.3))
            self.assertEqual(run.title(), "velorin2")
            run.key("ctrl+alt+r")
            key_path = os.path.join(folder, "velorin2-0001.webm")
            self.assertTrue(poll(lambda: os.path.exists(key_path), 10), os.listdir(folder))
            self.assertTrue(poll(lambda: run.title() == "velorin2", 5), run.title())
            self.assertTrue(changing(run), "the rotation stopped")
            run.key("a")
            code, out, err = run.finish()
            self.assertEqual(code, 0, err)
            lines = err.splitlines()
            self.assertEqual(len(lines), 4, lines)
            # A sanitizer's build may fall behind and drop the last frames: then the length is
            # that of the frames kept, at most the one asked for.
            length = r"(1\.00|0\.9\d)" if os.environ.get("VELORIN_SANITIZED") else r"1\.00"
            for line, recorded in zip(lines[1::2], (path, key_path)):
                self.assertRegex(line, r": recorded %s: \d+ frames, %s s, " % (re.escape(quoted(recorded)), length))
            for recorded, codec in ((path, "h264"), (key_path, "vp9")):
                facts = probe(recorded)
                stream = facts["streams"][0]
                self.assertEqual((stream["codec_name"], stream["width"], stream["height"]), (codec, 640, 480))
                # Frames the presenter passed over leave gaps, not a shorter file.
                self.assertGreater(len(facts["packets"]), 35)
                self.assertLessEqual(len(facts["packets"]), 70)
                self.assertAlmostEqual(float(facts["format"]["duration"]), 1.0,
                                       delta=0.03 if os.environ.get("VELORIN_SANITIZED") else 0.0011)

    def test_ways_out_leave_a_whole_file(self):
        cases = [
            ("Ctrl+Pause", lambda run: run.key("ctrl+Pause"), 255),
            ("window close", lambda run: run.server.display.close_window(run.window), 255),
            ("SIGTERM", lambda run: run.process.send_signal(signal.SIGTERM), -signal.SIGTERM),
        ]
        for name, action, code in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "out.gif")
                run = self.start(3, "--record=" + path, "--record-scale=1")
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
