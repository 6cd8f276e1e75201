#!/usr/bin/env python3
"""The window backend for real: each program runs as a process against its own Xvfb server,
gets real key events through xdotool (XTEST), and is looked at through screenshots of its
window taken with Xlib (ctypes).

usage: window_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool or libX11 is not installed.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import PROGRAMS, Run, Server, WindowCase, changing, poll, still, window_main  # noqa: E402

# What the picture may hold: every channel is a 6-bit intensity expanded to 8 bits.
EXPANDED = {((c << 2) | (c >> 4)) for c in range(64)}
HALF = (31 << 2) | (31 >> 4)  # the brightest half-height component, 31


def cool_colour(r, g, b):
    # Blue ramps with at most half as much red, and green at half height: never red-dominant.
    return r <= b and r <= HALF and g <= HALF


def warm_colour(r, g, b):
    # Red ramps with at most half as much blue, yellow with green equal to red.
    return b <= r and g <= r and b <= HALF


def default_signals():
    """A child's signals as a terminal's foreground job has them, whatever the test runner's."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


class WindowTest(WindowCase):
    def test_design_colours_then_any_key_ends(self):
        # Nearest-neighbour scaling, so that every pixel on the screen is one of the DAC's.
        cases = [
            (2, [], cool_colour, "Velorin 2 - by Brannoch ("),
            (2, [":)"], warm_colour, "Velorin 2 - by Brannoch ("),
            (3, [], cool_colour, "Velorin 3 - by Brannoch ("),
            (4, [":)"], warm_colour, "Velorin 4 - by Brannoch ("),
        ]
        for number, args, design, title in cases:
            with self.subTest(program=number, args=args):
                run = self.start(number, "--scale=nearest", *args)
                shot = run.picture()
                self.assertEqual((shot.width, shot.height), (960, 720))
                pixels = set(shot.region(0, 0, shot.width, shot.height))
                strange = [p for p in pixels if not all(c in EXPANDED for c in p) or not design(*p)]
                self.assertEqual(strange[:5], [], "colours outside the design")
                run.key("a")
                run.first_output()
                self.assertFalse(run.server.display.viewable(run.window), "text came while the window was up")
                code, out, err = run.finish()
                self.assertEqual(code, 0, err)
                first = out.splitlines()[0] if out else ""
                self.assertTrue(first.startswith(title) and first.endswith(")"), out)
                self.assertIn("      Scroll Lock toggles drawing.\n", out)

    def test_picture_keeps_four_to_three_in_a_wide_window(self):
        run = self.start(2)
        run.picture()
        run.xdotool("windowsize", str(run.window), "1000", "500")
        self.assertTrue(poll(lambda: run.server.display.geometry(run.window) == (1000, 500), 5))
        # 500 rows give a picture 666 wide, centred: black bars of 167 columns either side.
        def bars_black_and_picture_between():
            shot = run.screenshot()
            if shot is None or shot.width != 1000:
                return False
            black = {(0, 0, 0)}
            return (set(shot.region(0, 0, 165, 500)) == black and set(shot.region(835, 0, 1000, 500)) == black
                    and set(shot.region(169, 0, 172, 500)) != black and set(shot.region(829, 0, 832, 500)) != black)
        self.assertTrue(poll(bars_black_and_picture_between, 5), "picture not 4:3 and centred")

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
        run.key("a")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("Velorin 2 - by Brannoch ("), out)

    def test_window_close_and_ctrl_break_end_at_once(self):
        # Both end the run with code 255 and no shut-down: no fade, no closing text.
        cases = [
            ("window close", lambda run: run.server.display.close_window(run.window), ""),
            ("Ctrl+Pause", lambda run: run.key("ctrl+Pause"), "^C\n"),
        ]
        for name, action, expected in cases:
            with self.subTest(name):
                run = self.start(2)
                run.picture()
                action(run)
                code, out, err = run.finish()
                self.assertEqual(code, 255, err)
                self.assertEqual(out, expected)

    def test_signals_end_the_run_in_every_phase(self):
        # The signal's own way out, no closing text, within a few seconds: while the program
        # runs, just after it starts, and while the X server does not answer at all.
        def with_server_stopped(run, number):
            os.kill(self.server.process.pid, signal.SIGSTOP)
            self.addCleanup(os.kill, self.server.process.pid, signal.SIGCONT)
            time.sleep(0.3)
            run.process.send_signal(number)
        cases = [(number, "running", lambda run, n: run.process.send_signal(n))
                 for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
        cases.append((signal.SIGTERM, "X server stopped", with_server_stopped))
        for number, phase, action in cases:
            with self.subTest(signal=number.name, phase=phase):
                run = self.start(2, preexec_fn=default_signals)
                run.picture()
                action(run, number)
                code, out, err = run.finish(timeout=10)
                os.kill(self.server.process.pid, signal.SIGCONT)
                self.assertEqual(code, -number, err)
                self.assertEqual(out, "")
        with self.subTest("at start"):
            env = dict(os.environ, DISPLAY=self.server.name)
            process = subprocess.Popen([PROGRAMS[2], "--backend=window"], env=env, preexec_fn=default_signals,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(0.05)
            process.terminate()
            out, err = process.communicate(timeout=10)
            self.assertEqual(process.returncode, -signal.SIGTERM, err)

    def test_the_x_server_going_away_ends_the_run_as_a_closed_window(self):
        # Code 255 at once, where Xlib's own answer would be code 1; nothing can reach the
        # display any more, so the lock states are not given back, and the run says so. A
        # recording under way is finished whole.
        for args in ([], ["--record=shown.gif"]):
            with self.subTest(args=args):
                folder = self.folder()
                server = Server()
                run = Run(self, server, 2, *args, cwd=folder)
                self.addCleanup(run.kill)
                run.picture()
                # The test's own connection goes first: Xlib would end this process too.
                server.display.close()
                started = time.monotonic()
                server.process.kill()
                server.process.wait(10)
                code, out, err = run.finish(timeout=10)
                self.assertLess(time.monotonic() - started, 3, "the end took too long")
                self.assertEqual(code, 255, err)
                self.assertEqual(out, "")
                self.assertIn("velorin2: the display went away; the keyboard's lock states could not be given back",
                              err.splitlines())
                if args:
                    with open(os.path.join(folder, "shown.gif"), "rb") as f:
                        data = f.read()
                    self.assertEqual((data[:6], data[-1:]), (b"GIF89a", b";"), "not a whole GIF file")

    def test_closed_standard_output_or_error_does_not_hang(self):
        # The X connection must not take the number of a closed standard file: the closing text
        # and the screenshot's line would go into it.
        for descriptor in (1, 2):
            with self.subTest(closed=descriptor), tempfile.TemporaryDirectory() as folder:
                run = self.start(2, "--screenshots=" + folder,
                                 preexec_fn=lambda: os.close(descriptor))
                run.picture()
                self.assertEqual(os.readlink("/proc/%d/fd/%d" % (run.process.pid, descriptor)), "/dev/null")
                run.key("Print")
                self.assertTrue(poll(lambda: os.listdir(folder) == ["velorin2-0001.png"], 10), os.listdir(folder))
                run.key("Escape")
                code, out, err = run.finish()
                self.assertEqual(code, 0, err)

    def test_a_huge_window_is_held_to_what_the_renderer_draws(self):
        if os.environ.get("SDL_RENDER_DRIVER") == "software":
            # Its own window surface overflows at that size inside SDL, before the resize event.
            self.skipTest("SDL's software renderer cannot be made that large")
        run = self.start(2)
        run.picture()
        run.xdotool("windowsize", str(run.window), "32767", "32767")
        self.assertTrue(run.still_running(2), "the program ended")
        width, height = self.server.display.geometry(run.window)
        self.assertLessEqual(max(width, height), 16384)
        self.assertLess(min(width, height), 32767)
        run.key("a")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)

    def test_no_display_is_a_clear_error(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        result = subprocess.run([PROGRAMS[2], "--backend=window"], env=env, capture_output=True,
                                text=True, timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, "")
        self.assertIn("window", result.stderr)

    def test_first_program_commands(self):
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
        lines = out.splitlines()
        self.assertEqual(len(lines), 6, out)
        self.assertTrue(lines[0].startswith("Velorin - by Brannoch ("), out)
        self.assertEqual(lines[5], "      ENTER clears the screen.")


if __name__ == "__main__":
    sys.exit(window_main(__doc__))
