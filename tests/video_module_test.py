#!/usr/bin/env python3
"""The video encoder as a module loaded when a video recording begins: the programs link none of
FFmpeg's libraries and map none until then; a program whose installation lacks the module, or
holds a broken one, refuses a video --record in one line (exit 2) and still records GIF, and its
window's record key says why and goes on; the module is found from the executable itself (a
symbolic link to it records video), never from the current folder or the environment.

usage: video_module_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
The window's case is skipped without Xvfb, xdotool or libX11.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (PROGRAMS, XLIB, WindowCase, ignore_x_errors, missing_window_tools, poll, program,  # noqa: E402
                     run_tests, start_program, take_programs)

SCRIPT = "--script=140 key Esc"
MODULE = os.path.join("lib", "velorin", "velorin-video.so")
NOT_THERE = "cannot open shared object file: No such file or directory"


def built_module():
    return os.path.join(os.path.dirname(os.path.dirname(program(2))), MODULE)


def quoted(path):
    assert len(path.encode()) <= 64 and path.isprintable()
    return "'" + path + "'"


def installation(top, module=None):
    """top/bin/velorin2, a copy of the built one, with module (a file to copy) as its video
    encoder, or none; the copy's path."""
    os.makedirs(os.path.join(top, "bin"))
    copy = os.path.join(top, "bin", "velorin2")
    shutil.copy(program(2), copy)
    if module:
        os.makedirs(os.path.join(top, "lib", "velorin"))
        shutil.copy(module, os.path.join(top, MODULE))
    return copy


def run(path, *args, **options):
    return subprocess.run([path, "--backend=headless", SCRIPT, *args], capture_output=True, timeout=60, **options)


def mapped(pid, part):
    with open("/proc/%d/maps" % pid) as f:
        return part in f.read()


class Headless(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="vm-")
        self.addCleanup(shutil.rmtree, self.top, True)

    def test_the_programs_link_no_ffmpeg_and_the_module_does(self):
        for number in range(1, 5):
            with self.subTest(number=number):
                libraries = subprocess.run(["ldd", program(number)], capture_output=True, text=True,
                                           check=True).stdout
                self.assertNotIn("libav", libraries)
        self.assertIn("libavcodec", subprocess.run(["ldd", built_module()], capture_output=True, text=True,
                                                   check=True).stdout)

    def test_ffmpeg_is_mapped_for_a_video_recording_alone(self):
        for extension, loaded in (("gif", False), ("mp4", True)):
            with self.subTest(extension):
                # A recording keeps the headless run to the clock: a library linked or loaded at
                # the start is mapped well before the run ends.
                process = start_program(2, "--script=30000 key Esc", "--record=%s/out.%s" % (self.top, extension),
                                        stdout=subprocess.DEVNULL)
                try:
                    if loaded:
                        self.assertTrue(poll(lambda: mapped(process.pid, "libavcodec"), 20))
                    else:
                        time.sleep(1)
                        self.assertIsNone(process.poll())
                        self.assertFalse(mapped(process.pid, "libavcodec"))
                        self.assertFalse(mapped(process.pid, "velorin-video"))
                finally:
                    process.kill()
                    process.communicate()

    def test_a_missing_or_broken_module_refuses_video_in_one_line_and_gif_still_records(self):
        with open(os.path.join(self.top, "empty.so"), "wb"):
            pass
        # A library of the system that is no video encoder: it loads, but has no procedures.
        other = subprocess.run(["sh", "-c", "ldd \"$1\" | awk '/libz\\.so/ {print $3}'", "sh", built_module()],
                               capture_output=True, text=True).stdout.strip()
        cases = [("none", None, NOT_THERE), ("empty", os.path.join(self.top, "empty.so"), "file too short")]
        if other:
            cases.append(("other", other, "undefined symbol: VelorinVideoProcedures"))
        for name, module, reason in cases:
            with self.subTest(name):
                top = os.path.join(self.top, name)
                copy = installation(top, module)
                for extension in ("mp4", "webm", "mkv"):
                    out = os.path.join(top, "out." + extension)
                    result = run(copy, "--record=" + out)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.decode(),
                                     "velorin2: cannot record to %s: cannot load the video encoder %s: %s\n"
                                     % (quoted(out), quoted(os.path.join(top, MODULE)), reason))
                    self.assertFalse(os.path.exists(out))
                out = os.path.join(top, "out.gif")
                result = run(copy, "--record=" + out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(6), b"GIF89a")

    def test_the_module_is_found_from_the_executable_not_the_link_the_folder_or_the_environment(self):
        # A link to the built program, where no module is beside the link: the program's own.
        os.makedirs(os.path.join(self.top, "linked", "bin"))
        link = os.path.join(self.top, "linked", "bin", "velorin2")
        os.symlink(program(2), link)
        out = os.path.join(self.top, "linked", "out.mp4")
        result = run(link, "--record=" + out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8)[4:], b"ftyp")
        # A copy without one, started where the module is at ../lib/velorin and on the library path.
        copy = installation(os.path.join(self.top, "copy"))
        planted = os.path.join(self.top, "planted")
        installation(planted, built_module())
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(os.path.join(planted, MODULE)))
        out = os.path.join(self.top, "copy", "out.mp4")
        result = run(copy, "--record=" + out, cwd=os.path.join(planted, "bin"), env=env)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(NOT_THERE, result.stderr.decode())
        # And the planted installation, a copy with the module beside it, records.
        out = os.path.join(planted, "out.webm")
        result = run(os.path.join(planted, "bin", "velorin2"), "--record=" + out, "--record-scale=1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertGreater(os.path.getsize(out), 1000)


class Window(WindowCase):
    def setUp(self):
        missing = missing_window_tools()
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))

    def test_the_window_maps_ffmpeg_when_its_record_key_begins_a_video(self):
        top = tempfile.mkdtemp(prefix="vm-")
        self.addCleanup(shutil.rmtree, top, True)
        run = self.start(2, "--screenshots=" + top, "--record-format=mp4")
        run.picture()
        self.assertFalse(mapped(run.process.pid, "libavcodec"))
        self.assertFalse(mapped(run.process.pid, "velorin-video"))
        run.key("ctrl+alt+r")
        self.assertTrue(poll(lambda: "recording" in run.title(), 5), run.title())
        self.assertTrue(mapped(run.process.pid, "libavcodec"))
        time.sleep(0.5)
        run.key("ctrl+alt+r")
        path = os.path.join(top, "velorin2-0001.mp4")
        self.assertTrue(poll(lambda: run.title() == "velorin2", 5), run.title())
        with open(path, "rb") as f:
            self.assertEqual(f.read(8)[4:], b"ftyp")

    def test_the_record_key_without_the_module_says_why_and_the_window_goes_on(self):
        top = tempfile.mkdtemp(prefix="vm-")
        self.addCleanup(shutil.rmtree, top, True)
        built = PROGRAMS[2]
        PROGRAMS[2] = installation(top)
        self.addCleanup(PROGRAMS.__setitem__, 2, built)
        run = self.start(2, "--screenshots=" + top, "--record-format=mp4")
        run.picture()
        run.key("ctrl+alt+r")
        time.sleep(1)
        self.assertEqual(run.title(), "velorin2")
        self.assertTrue(run.still_running(0.3))
        run.key("a")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual(err.splitlines(), ["velorin2: cannot record to %s: cannot load the video encoder %s: %s"
                                            % (quoted(os.path.join(top, "velorin2-0001.mp4")),
                                               quoted(os.path.join(top, MODULE)), NOT_THERE)])
        self.assertEqual(sorted(os.listdir(top)), ["bin"])


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    take_programs(sys.argv[1:5])
    if XLIB is not None:
        ignore_x_errors()
    return run_tests(sys.argv[5:])


if __name__ == "__main__":
    sys.exit(main())
