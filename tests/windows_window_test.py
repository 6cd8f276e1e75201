#!/usr/bin/env python3
"""The Windows build's window under Wine, on an Xvfb of its own, with real key events (xdotool on
the Wine window): its pictures and Print Screen files against the headless frames, full screen,
the lock keys, the programs' keys, the ways out and their exit codes, the closing text in a
console (a pseudo-terminal, or output captured) and, without one, in the window.

Usage: windows_window_test.py PREFIX WINDOWS_PROGRAMS LINUX_VELORIN1 .. LINUX_VELORIN4
"""

import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import windows_common as wc  # noqa: E402
from support import XLIB, Server, XkbUseCoreKbd, ignore_x_errors, poll  # noqa: E402

PREFIX = ""
WINDOWS = ""
LINUX = {}
MINGW_CC = shutil.which("x86_64-w64-mingw32-gcc-posix")

XK_Scroll_Lock = 0xFF14
SCREEN = (1280, 1024)
DEFAULT_WINDOW = (960, 720)
EXPANDED = {((c << 2) | (c >> 4)) for c in range(64)}
HALF = (31 << 2) | (31 >> 4)
# The text modes' light grey, yellow and light magenta, which the closing text is written in.
TEXT_COLOURS = {(0xAA, 0xAA, 0xAA), (0xFF, 0xFF, 0x55), (0xFF, 0x55, 0xFF)}


def windows_exe(number):
    return os.path.join(WINDOWS, "velorin%d.exe" % number)


def linux_headless(number, *args):
    """The Linux build's headless run: its closing text is what every console gets."""
    return subprocess.run([LINUX[number], "--backend=headless", *args], capture_output=True, timeout=60)


class WineRun:
    """A Windows program under Wine with its window found; command is what wine runs."""

    def __init__(self, test, command, title, cwd=None, **popen):
        self.test, self.title = test, title
        self.display = test.server.display
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
        self.process = subprocess.Popen([wc.WINE, *command], cwd=cwd, env=wc.wine_env(PREFIX, test.server.name),
                                        **popen)
        test.addCleanup(self.kill)
        self.window = poll(self.find_window, 30)
        if not isinstance(self.window, int):
            self.kill()
            test.fail("no window appeared for %s" % title)
        self.xdotool("windowfocus", "--sync", str(self.window))

    def find_window(self):
        if self.process.poll() is not None:
            return "gone"
        found = self.run_xdotool("search", "--onlyvisible", "--name", "^%s" % self.title).stdout.split()
        return int(found[0]) if found else None

    def run_xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.test.server.name),
                              capture_output=True, text=True, timeout=20)

    def xdotool(self, *args):
        result = self.run_xdotool(*args)
        self.test.assertEqual(result.returncode, 0, result.stderr)

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    def screenshot(self):
        return self.display.screenshot(self.window)

    def position(self):
        found = re.search(r"Position: (-?\d+),(-?\d+)", self.run_xdotool("getwindowgeometry", str(self.window)).stdout)
        return (int(found.group(1)), int(found.group(2))) if found else None

    def picture(self, timeout=15):
        def drawn():
            shot = self.screenshot()
            return shot if shot and any(p != (0, 0, 0) for p in shot.region(0, 0, shot.width, shot.height)) else None
        shot = poll(drawn, timeout)
        self.test.assertIsNotNone(shot, "the window stays black")
        return shot

    def still_running(self, seconds):
        time.sleep(seconds)
        return self.process.poll() is None

    def finish(self, timeout=30):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            self.test.fail("the program did not end")
        return self.process.returncode, wc.text_lines(out or b""), wc.text_lines(err or b"")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


def changing(run):
    def differ():
        first = run.screenshot()
        time.sleep(0.15)
        second = run.screenshot()
        return first is not None and second is not None and first != second
    return poll(differ, 4, 0) is not None


def still(run):
    def equal():
        first = run.screenshot()
        time.sleep(0.15)
        second = run.screenshot()
        return first is not None and second is not None and first == second
    return poll(equal, 4, 0) is not None


class WineWindowCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        wc.require_wine(*(windows_exe(n) for n in range(1, 5)))
        if XLIB is None or shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
            raise unittest.SkipTest("Xvfb, xdotool and libX11 are needed (tools/setup)")
        ignore_x_errors()
        cls.server = Server()
        # Wine takes Scroll Lock's state from the X modifier it is bound to, and with none it
        # turns Scroll Lock off again at the next key: a keyboard bound as desktops bind it.
        subprocess.run(["xmodmap", "-e", "add mod3 = Scroll_Lock"], env=dict(os.environ, DISPLAY=cls.server.name),
                       check=True, timeout=20)

    @classmethod
    def tearDownClass(cls):
        wc.stop_server(PREFIX)
        cls.server.stop()

    def setUp(self):
        # Wine keeps its lock states in step with the X server's: all off, as the tests expect,
        # Scroll Lock's modifier too.
        display = self.server.display
        display.set_locks(False, False, False)
        scroll = XLIB.XkbKeysymToModifiers(display.handle, XK_Scroll_Lock)
        XLIB.XkbLockModifiers(display.handle, XkbUseCoreKbd, scroll, 0)
        XLIB.XSync(display.handle, 0)
        # A desktop of the test's own: Wine's desktop keeps the lock states a test left behind.
        wc.start_session(PREFIX, self.server.name)

    def start(self, number, *args, cwd=None, **popen):
        return WineRun(self, [windows_exe(number), "--backend=window", *args], "velorin%d" % number, cwd=cwd, **popen)

    def folder(self):
        folder = tempfile.mkdtemp(prefix="velorin-wine-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def end_normally(self, run, number=2, args=()):
        run.key("a")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual(out, linux_headless(number, "--script=10 key a", *args).stdout)
        return err


class Picture(WineWindowCase):
    def test_design_colours_then_any_key_ends_with_the_closing_text(self):
        def cool(r, g, b):
            return r <= b and r <= HALF and g <= HALF

        def warm(r, g, b):
            return b <= r and g <= r and b <= HALF

        for number, args, design in [(2, [], cool), (3, [":)"], warm), (4, [], cool)]:
            with self.subTest(program=number, args=args):
                run = self.start(number, "--scale=nearest", *args)
                shot = run.picture()
                self.assertEqual((shot.width, shot.height), DEFAULT_WINDOW)
                strange = [p for p in set(shot.region(0, 0, shot.width, shot.height))
                           if not all(c in EXPANDED for c in p) or not design(*p)]
                self.assertEqual(strange[:5], [], "colours outside the design")
                self.end_normally(run, number, args)

    def test_print_screen_saves_a_headless_frame_and_the_window_shows_it(self):
        seed = 7
        folder = self.folder()
        run = self.start(2, "--seed=%d" % seed, "--scale=nearest", "--screenshots=" + folder)
        run.picture()
        # Drawing and rotation off: the pixels and the palette stand still.
        run.key("Scroll_Lock")
        run.key("Num_Lock")
        self.assertTrue(still(run), "the picture does not stand still")
        run.key("Print")
        path = os.path.join(folder, "velorin2-0001.png")
        self.assertTrue(poll(lambda: os.path.exists(path), 10), os.listdir(folder))
        shot = run.screenshot()
        err = self.end_normally(run)
        self.assertIn(b"velorin2: screenshot saved as %s" % os.path.join(folder, "velorin2-0001.png").encode(), err)
        size, pixels, palette = wc.decoded_png(path)
        self.assertEqual(size, (320, 200))
        # The same pixels as a frame of the headless run with the seed (the Windows build's, the
        # same as the Linux build's).
        frames = self.folder()
        result = wc.run_windows(PREFIX, windows_exe(2), ["--backend=headless", "--seed=%d" % seed,
                                                         "--capture=frames", "--capture-every=1"], frames)
        self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(os.listdir(os.path.join(frames, "frames")))
        self.assertTrue(any(wc.decoded_png(os.path.join(frames, "frames", n))[1] == pixels for n in names),
                        "the screenshot's pixels are no frame of the headless run with the same seed")
        # The window showed that picture: each screen pixel is the colour of the source pixel
        # under it, nearest-neighbour (a row either side at a boundary).
        colours = [tuple(palette[3 * k:3 * k + 3]) for k in range(256)]
        rows = [[colours[pixels[y * 320 + x]] for x in range(320)] for y in range(200)]
        for y in range(0, shot.height, 37):
            line = shot.rows[y][1::3]
            r = (2 * y + 1) * 200 // (2 * shot.height)
            self.assertTrue(any(0 <= q < 200 and line == rows[q] for q in (r - 1, r, r + 1)),
                            "screen row %d is not picture row %d" % (y, r))

    def test_sharp_scaling_blends_at_most_one_pixel_between_columns(self):
        run = self.start(2, "--seed=3")
        shot = run.picture()
        run.key("Scroll_Lock")
        run.key("Num_Lock")
        self.assertTrue(still(run))
        shot = run.screenshot()
        self.assertEqual((shot.width, shot.height), DEFAULT_WINDOW)
        # 960 = 3 x 320: sharp scaling is whole columns three wide across, exactly.
        for y in range(0, shot.height, 53):
            row = shot.rows[y]
            self.assertTrue(all(row[x] == row[x - x % 3] for x in range(shot.width)), "row %d" % y)
        self.end_normally(run)

    def test_alt_enter_and_fullscreen_fill_the_monitor(self):
        run = self.start(2, "--seed=1")
        run.picture()
        run.key("alt+Return")
        self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == SCREEN, 10),
                        self.server.display.geometry(run.window))
        # 1280 x 1024 is wider than 4:3 is tall: black bars above and below a 1280 x 960 picture.
        def bars():
            shot = run.screenshot()
            return shot and shot.width == 1280 and set(shot.region(0, 0, 1280, 30)) == {(0, 0, 0)} and \
                set(shot.region(0, 994, 1280, 1024)) == {(0, 0, 0)} and \
                set(shot.region(0, 40, 1280, 984)) != {(0, 0, 0)}
        self.assertTrue(poll(bars, 5), "no 4:3 picture between black bars")
        self.assertTrue(run.still_running(1), "Enter reached the program")
        run.key("alt+Return")
        self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == DEFAULT_WINDOW, 10),
                        self.server.display.geometry(run.window))
        self.end_normally(run)
        run = self.start(2, "--fullscreen")
        run.picture()
        self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == SCREEN, 10))
        self.end_normally(run)


class Keys(WineWindowCase):
    def test_lock_keys_stop_rotation_and_drawing(self):
        run = self.start(2)
        run.picture()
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
        # Both locks on: the program polls for a key without pause; the window still answers.
        self.end_normally(run)

    def test_the_window_keys_of_ones_own(self):
        folder = self.folder()
        run = self.start(2, "--fullscreen-key=F9", "--screenshot-key=Ctrl+F10", "--screenshots=" + folder)
        run.picture()
        # Alt+Enter is the PC's now: velorin2 takes Enter as any key and ends.
        run.key("F9")
        self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == SCREEN, 10),
                        self.server.display.geometry(run.window))
        run.key("ctrl+F10")
        self.assertTrue(poll(lambda: os.listdir(folder) == ["velorin2-0001.png"], 10), os.listdir(folder))
        run.key("F9")
        self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == DEFAULT_WINDOW, 10))
        run.key("alt+Return")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith(b"Velorin 2 - by Brannoch ("), out)

    def test_keys_named_stand_in_for_the_lock_keys(self):
        run = self.start(2, "--lock-keys=F11,F12")
        run.picture()
        run.key("F12")
        self.assertTrue(changing(run), "with drawing off the palette must still rotate")
        run.key("F11")
        # F11 and F12 would end velorin2 if they reached it.
        self.assertTrue(still(run), "F11 and F12 did not stop the rotation and the drawing")
        run.key("F11")
        self.assertTrue(changing(run), "F11 again: the rotation must resume")
        self.end_normally(run)

    def test_first_program_enter_space_and_esc(self):
        run = self.start(1)
        run.picture()
        # Enter with drawing off clears the picture to the one colour of pixel value 0.
        run.key("Scroll_Lock")
        run.key("Return")

        def one_colour():
            shot = run.screenshot()
            return shot is not None and len(set(shot.region(0, 0, shot.width, shot.height))) == 1
        self.assertTrue(poll(one_colour, 5), "Enter did not clear the picture")
        run.key("Scroll_Lock")
        run.key("space")
        run.key("a")
        self.assertTrue(run.still_running(0.5), "only Esc ends velorin1")
        run.key("Escape")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual(out, linux_headless(1, "--script=10 key Esc").stdout)

    def test_pause_holds_the_picture_and_says_so_in_the_title(self):
        run = self.start(2)
        run.picture()
        run.key("Pause")
        self.assertTrue(poll(lambda: "paused" in run.run_xdotool("getwindowname", str(run.window)).stdout, 5))
        self.assertTrue(still(run), "the picture does not stand still while paused")
        run.key("b")
        self.assertTrue(poll(lambda: run.run_xdotool("getwindowname", str(run.window)).stdout.strip() == "velorin2",
                             5))
        self.assertTrue(run.still_running(0.3), "the key after Pause reached the program")
        self.end_normally(run)

    def test_the_record_key_records_a_gif(self):
        folder = self.folder()
        run = self.start(2, "--screenshots=" + folder, "--record-scale=1")
        run.picture()
        run.key("ctrl+alt+r")
        self.assertTrue(poll(lambda: "recording velorin2-0001.gif" in
                             run.run_xdotool("getwindowname", str(run.window)).stdout, 5))
        time.sleep(1)
        run.key("ctrl+alt+r")
        path = os.path.join(folder, "velorin2-0001.gif")
        self.assertTrue(poll(lambda: os.path.exists(path), 10))
        err = self.end_normally(run)
        self.assertIn(b"recorded '%s'" % path.encode(), err)
        loop, frames = wc.decoded_gif(path)
        self.assertEqual(loop, 0)
        self.assertGreater(len(frames), 10)
        self.assertTrue(all(delay in (20, 30) for delay, _ in frames[:-1]), [d for d, _ in frames])


class MovedOrSized(WineWindowCase):
    """Windows moves and sizes a window in a loop of its own, inside the program's call to
    DefWindowProc; the frames go on meanwhile."""

    def test_the_picture_goes_on_while_windows_moves_or_sizes_the_window(self):
        if not MINGW_CC:
            self.skipTest("the MinGW-w64 compiler is needed for the helper")
        helpers = self.folder()
        loop = os.path.join(helpers, "move_loop.exe")
        subprocess.run([MINGW_CC, "-O2", "-o", loop,
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_move_loop.c")], check=True)
        # What the arrow keys change in each loop: the window's place, or its size (the first key
        # picks the border).
        cases = [("move", ["Right"], lambda run: run.position()),
                 ("size", ["Right", "Right"], lambda run: self.server.display.geometry(run.window))]
        for command, keys, shape in cases:
            with self.subTest(command):
                run = self.start(2, "--stats")
                run.picture()
                self.assertTrue(changing(run), "the picture stands still before the loop")
                before = shape(run)
                self.assertEqual(wc.run_windows(PREFIX, loop, [command], helpers, display=self.server.name).returncode,
                                 0)
                for key in keys:
                    run.key(key)
                self.assertIsNotNone(poll(lambda: shape(run) != before, 10), "the loop did not start")
                self.assertTrue(changing(run), "the picture stood still in the loop")
                # The loop has the keyboard: no key reaches the PC meanwhile.
                time.sleep(0.5)
                run.key("a")
                self.assertTrue(run.still_running(0.5), "a key reached the PC in the loop")
                self.assertTrue(changing(run), "the picture stood still in the loop")
                run.key("Return")
                self.assertTrue(changing(run), "the picture stands still after the loop")
                stats = json.loads(self.end_normally(run))
                # One present a frame at most: the loop's timer and the main loop share the frames.
                self.assertLessEqual(stats["frames_presented"], stats["elapsed_s"] * 70.09 + 1, stats)


class WaysOut(WineWindowCase):
    def test_ctrl_break_and_the_window_closed_end_at_once_with_255(self):
        cases = [("Ctrl+Pause", lambda run: run.key("ctrl+Pause"), b"^C\n"),
                 ("window closed", lambda run: self.server.display.close_window(run.window), b"")]
        for name, action, expected in cases:
            with self.subTest(name):
                run = self.start(2)
                run.picture()
                action(run)
                code, out, err = run.finish()
                self.assertEqual(code, 255, err)
                self.assertEqual(out, expected)

    def test_bad_options_exit_2_with_one_line(self):
        cases = [["--lock-keys=Shift"], ["--lock-keys=F11,F11"], ["--scale=huge"], ["--render=gpu"],
                 ["--backend=terminal"], ["--screenshots=no/such/folder"]]
        folder = self.folder()
        for args in cases:
            with self.subTest(args=args):
                result = subprocess.run([wc.WINE, windows_exe(2), *args], cwd=folder, capture_output=True,
                                        env=wc.wine_env(PREFIX, self.server.name), timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(wc.text_lines(result.stderr).count(b"\n"), 1, result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_the_closing_text_in_a_console_has_its_colours(self):
        # The console of a pseudo-terminal, as a program started from a terminal gets it; the
        # colours are the ANSI codes of the Linux build's.
        def colour_codes(data):
            return re.findall(rb"\x1b\[[0-9;]*m", data)

        def text(data):
            # Wine's console moves the cursor over blanks (ESC [ n C) where it can.
            data = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), data)
            plain = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data).replace(b"\r", b"")
            return [line.rstrip() for line in plain.split(b"\n") if line.strip()]

        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        run = WineRun(self, [windows_exe(2), "--backend=window", ":)"], "velorin2", stdin=slave, stdout=slave,
                      stderr=slave)
        os.close(slave)
        run.picture()
        run.key("a")
        output = b""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    output += os.read(master, 65536)
                except OSError:
                    break
            elif run.process.poll() is not None:
                break
        self.assertEqual(run.process.wait(10), 0, output)
        expected_master, expected_slave = pty.openpty()
        linux = subprocess.Popen([LINUX[2], "--backend=headless", "--script=10 key a", ":)"], stdout=expected_slave,
                                 stderr=subprocess.DEVNULL)
        os.close(expected_slave)
        expected = b""
        while True:
            try:
                chunk = os.read(expected_master, 65536)
            except OSError:
                break
            if not chunk:
                break
            expected += chunk
        linux.wait(20)
        os.close(expected_master)
        self.assertTrue(colour_codes(expected), "the Linux build wrote no colours")
        self.assertEqual([c for c in colour_codes(output) if c != b"\x1b[0m"],
                         [c for c in colour_codes(expected) if c != b"\x1b[0m"])
        self.assertEqual(text(output), text(expected))

    def test_ctrl_c_in_the_console_ends_the_window_as_windows_ends_a_program_on_it(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        run = WineRun(self, [windows_exe(2), "--backend=window"], "velorin2", stdin=slave, stdout=slave, stderr=slave,
                      start_new_session=True)
        os.close(slave)
        run.picture()
        # What a terminal's Ctrl+C does: SIGINT to its foreground processes, which Wine gives the
        # console's handlers.
        os.killpg(run.process.pid, signal.SIGINT)
        # Windows' own code for Ctrl+C, 0xC000013A, of which Wine gives the low byte.
        self.assertEqual(run.process.wait(20), 0xC000013A & 0xFF)
        self.assertIsNone(self.server.display.geometry(run.window), "the window is still there")

    def test_without_a_console_the_closing_text_shows_in_the_window_until_a_key(self):
        if not MINGW_CC:
            self.skipTest("the MinGW-w64 compiler is needed for the launcher")
        helpers = self.folder()
        launch = os.path.join(helpers, "launch.exe")
        subprocess.run([MINGW_CC, "-municode", "-O2", "-o", launch,
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_launch.c")], check=True)
        for number, closing in [(2, "a"), (1, "Escape")]:
            with self.subTest(program=number):
                run = WineRun(self, [launch, windows_exe(number), "--backend=window"], "velorin%d" % number)
                run.picture()
                run.key(closing)

                def text_shown():
                    shot = run.screenshot()
                    return shot and TEXT_COLOURS & set(shot.region(0, 0, shot.width, shot.height // 3))
                shown = poll(text_shown, 20)
                self.assertTrue(shown, "the closing text did not come into the window")
                if number == 2:
                    self.assertEqual(shown, TEXT_COLOURS, "the text is not in its three colours")
                self.assertTrue(run.still_running(1), "the program ended before a key")
                run.key("b")
                code, out, err = run.finish()
                self.assertEqual(code, 0, err)
                self.assertEqual(err, b"")


def main():
    global PREFIX, WINDOWS
    PREFIX = os.path.abspath(sys.argv[1])
    WINDOWS = os.path.abspath(sys.argv[2])
    for number, path in enumerate(sys.argv[3:7], start=1):
        LINUX[number] = path
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[7:])


if __name__ == "__main__":
    main()
