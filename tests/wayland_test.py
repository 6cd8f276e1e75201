#!/usr/bin/env python3
"""The window backend on Wayland for real: each program runs as a process that sees a Wayland
display alone (WAYLAND_DISPLAY, no DISPLAY), in a weston compositor of the test's own. Weston
runs on its X11 backend inside an Xvfb of its own (its headless backend has no seat, where
SDL's Wayland driver crashes), so the picture is looked at through screenshots of weston's X
window, and keys typed into that window with xdotool reach the program.

usage: wayland_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when weston, Xvfb, xdotool or libX11 is not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (PROGRAMS, SKIPPED, Server, changing, credits_pattern, ignore_x_errors,  # noqa: E402
                     missing_window_tools, poll, run_tests, still, take_programs)

# What the picture may hold: every channel is a 6-bit intensity expanded to 8 bits.
EXPANDED = {((c << 2) | (c >> 4)) for c in range(64)}
HALF = (31 << 2) | (31 >> 4)
BLACK = (0, 0, 0)


def cool_colour(p):
    r, g, b = p
    return r <= b and r <= HALF and g <= HALF and all(c in EXPANDED for c in p)


def warm_colour(p):
    r, g, b = p
    return b <= r and g <= r and b <= HALF and all(c in EXPANDED for c in p)


def any_colour(p):
    return all(c in EXPANDED for c in p)


LIGHTS_LEFT_ALONE = ("velorin%d: the keyboard's lock lights are left alone: Wayland lets no program set them; "
                     "the program's Num Lock and Scroll Lock still switch\n")

# A black desktop with nothing on it, so that the program's window is all there is to see.
WESTON_INI = """[core]
idle-time=0
[shell]
background-color=0xff000000
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
"""


class Weston:
    """A weston compositor of its own on its X11 backend, in an Xvfb of its own."""

    def __init__(self):
        self.server = Server()
        self.folder = tempfile.mkdtemp(prefix="velorin-wayland-")  # 0700: the runtime folder
        config = os.path.join(self.folder, "weston.ini")
        with open(config, "w") as f:
            f.write(WESTON_INI)
        self.socket = "velorin-wayland"
        self.x_env = dict(os.environ, DISPLAY=self.server.name, XDG_RUNTIME_DIR=self.folder)
        self.x_env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(self.folder, "weston.log"), "wb")
        self.process = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--socket=" + self.socket, "--width=1024", "--height=768",
             "--config=" + config, "--use-pixman"],
            env=self.x_env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = poll(self.find_window, 20)
        if not isinstance(self.window, int) or not poll(
                lambda: os.path.exists(os.path.join(self.folder, self.socket)), 10):
            with open(self.log.name, "rb") as f:
                said = f.read()[-2000:].decode(errors="replace")
            self.stop()
            raise RuntimeError("weston did not start:\n" + said)

    def find_window(self):
        if self.process.poll() is not None:
            return "gone"
        found = subprocess.run(["xdotool", "search", "--class", "weston"], env=self.x_env, capture_output=True,
                               text=True).stdout.split()
        return int(found[0]) if found else None

    def client_env(self):
        """A Wayland session without X: WAYLAND_DISPLAY and the runtime folder, no DISPLAY."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER", "NO_COLOR")}
        env.update(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.folder)
        return env

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.x_env, check=True, capture_output=True, timeout=20)

    def screenshot(self):
        return self.server.display.screenshot(self.window)

    def stop(self):
        # Weston before its X server: without one it would wait for it for ever.
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.log.close()
        self.server.stop()
        shutil.rmtree(self.folder, True)


# Weston draws its pointer where it likes, over the picture too: 32 x 32 pixels at most.
POINTER_PIXELS = 32 * 32


def picture_box(shot, design):
    """The rectangle (x, y, width, height) that the design's colours fill on the screen, when
    every pixel in it but the pointer's is the design's or black; else None. Rows and columns
    with only a few such pixels (the pointer's, a decoration's) are not the picture's."""
    rows = [0] * shot.height
    columns = [0] * shot.width
    for y, row in enumerate(shot.rows):
        for x, p in enumerate(row):
            if p != BLACK and design(p):
                rows[y] += 1
                columns[x] += 1
    ys = [y for y, count in enumerate(rows) if count >= 64]
    xs = [x for x, count in enumerate(columns) if count >= 64]
    if not xs or not ys:
        return None
    x0, y0, x1, y1 = xs[0], ys[0], xs[-1] + 1, ys[-1] + 1
    if sum(p != BLACK and not design(p) for p in shot.region(x0, y0, x1, y1)) > POINTER_PIXELS:
        return None
    return x0, y0, x1 - x0, y1 - y0


class WaylandRun:
    """velorin<number> with args, on the Wayland display alone, standard input not a terminal."""

    def __init__(self, test, weston, number, *args):
        self.test, self.weston, self.number = test, weston, number
        self.finished = False
        self.process = subprocess.Popen([PROGRAMS[number], *args], env=weston.client_env(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        weston.xdotool("windowfocus", "--sync", str(weston.window))

    def screenshot(self):
        return self.weston.screenshot()

    def picture(self, design, timeout=30):
        """The rectangle of the program's picture once it is on the screen: its whole 4:3 shown
        in the design's colours."""
        def shown():
            if self.process.poll() is not None:
                return "gone"
            shot = self.screenshot()
            box = shot and picture_box(shot, design)
            return box if box and box[2] >= 320 and abs(box[2] * 3 - box[3] * 4) <= 8 else None
        box = poll(shown, timeout, 0.2)
        if not isinstance(box, tuple):
            self.test.fail("no picture for velorin%d on the Wayland display; stderr: %s" % (self.number, self.kill()))
        return box

    def key(self, name):
        self.weston.xdotool("key", "--clearmodifiers", name)

    def finish(self, timeout=20):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            self.test.fail("the program did not end")
        self.finished = True
        out, err = out.decode(errors="replace"), err.decode(errors="replace")
        for mark in ("ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"):
            self.test.assertNotIn(mark, err)
        return self.process.returncode, out, err

    def kill(self):
        """Ends the program if it still runs; its standard error."""
        if self.finished:
            return ""
        self.finished = True
        if self.process.poll() is None:
            self.process.kill()
        return self.process.communicate()[1].decode(errors="replace")


class WaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.weston = Weston()

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()

    def start(self, number, *args, weston=None):
        run = WaylandRun(self, weston or self.weston, number, *args)
        self.addCleanup(run.kill)
        return run

    def test_the_window_opens_shows_the_picture_and_ends_as_under_x(self):
        # The automatic choice and the window asked for; nearest-neighbour scaling, so that the
        # picture holds the DAC's colours alone.
        cases = [
            (2, ["--scale=nearest"], cool_colour, "a"),
            (3, ["--backend=window", "--scale=nearest"], cool_colour, "a"),
            (4, ["--scale=nearest", ":)"], warm_colour, "a"),
            (1, ["--backend=window", "--scale=nearest"], any_colour, "Escape"),
        ]
        for number, args, design, key in cases:
            with self.subTest(program=number, args=args):
                run = self.start(number, *args)
                run.picture(design)
                run.key(key)
                code, out, err = run.finish()
                self.assertEqual(code, 0, err)
                self.assertRegex(out.encode(), b"^" + credits_pattern(number) + b"$")
                # Said once, and nothing else.
                self.assertEqual(err, LIGHTS_LEFT_ALONE % number)

    def test_lock_keys_stop_rotation_and_drawing(self):
        run = self.start(2, "--scale=nearest")
        run.picture(cool_colour)
        run.key("Scroll_Lock")
        self.assertTrue(changing(run), "with drawing off the palette must still rotate")
        run.key("Num_Lock")
        self.assertTrue(still(run), "Num Lock and Scroll Lock on: the picture must stand still")
        run.key("Num_Lock")
        self.assertTrue(changing(run), "Num Lock off again: the rotation must resume")
        run.key("Num_Lock")
        run.key("Scroll_Lock")
        self.assertTrue(changing(run), "with the rotation off the drawing must go on")
        run.key("Scroll_Lock")
        self.assertTrue(still(run), "Scroll Lock on again: the drawing must stop")
        run.key("a")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertRegex(out.encode(), b"^" + credits_pattern(2) + b"$")

    def test_the_compositor_going_away_ends_the_run_as_a_closed_window(self):
        weston = Weston()
        self.addCleanup(weston.stop)
        run = self.start(2, "--scale=nearest", weston=weston)
        run.picture(cool_colour)
        started = time.monotonic()
        weston.process.kill()
        weston.process.wait(10)
        code, out, err = run.finish(timeout=10)
        self.assertLess(time.monotonic() - started, 3, "the end took too long")
        self.assertEqual(code, 255, err)
        self.assertEqual(out, "")


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    take_programs(sys.argv[1:5])
    missing = missing_window_tools() + ([] if shutil.which("weston") else ["weston"])
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIPPED
    ignore_x_errors()
    return run_tests(sys.argv[5:])


if __name__ == "__main__":
    sys.exit(main())
