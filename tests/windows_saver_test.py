#!/usr/bin/env python3
"""The Windows build as a screensaver under Wine, on an Xvfb of its own: the programs renamed
to .scr, with Windows' command lines. /p makes a child of a window that a helper made, which
follows its size and ends with it; /s fills the screen and ends at once, silently, on a key, a click or a
move of the pointer; /c shows the settings dialog, whose OK writes the registry that /s reads.

Usage: windows_saver_test.py PREFIX WINDOWS_PROGRAMS
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import windows_common as wc  # noqa: E402
import windows_window_test as ww  # noqa: E402
from support import poll  # noqa: E402

KEY = r"HKCU\Software\Velorin\velorin2"


def warm(r, g, b):
    return b <= r and g <= r and b <= ww.HALF


def cool(r, g, b):
    return r <= b and r <= ww.HALF and g <= ww.HALF


def colours(shot):
    return set(shot.region(0, 0, shot.width, shot.height))


class Saver(ww.WineWindowCase):
    def setUp(self):
        super().setUp()
        self.scr = {}
        folder = self.folder()
        for number in (1, 2):
            self.scr[number] = os.path.join(folder, "velorin%d.scr" % number)
            shutil.copy(ww.windows_exe(number), self.scr[number])
        self.reg("delete", r"HKCU\Software\Velorin", "/f")

    # A busy machine can hold reg behind the prefix's server for a minute or more.
    def reg(self, *args):
        return subprocess.run([wc.WINE, "reg", *args], env=wc.wine_env(ww.PREFIX, self.server.name),
                              capture_output=True, text=True, timeout=180)

    def registry(self):
        result = self.reg("query", KEY)
        values = {}
        for line in result.stdout.splitlines():
            fields = line.split()
            if len(fields) == 3:
                values[fields[0]] = fields[2]
        return values

    def start_scr(self, number, *args):
        process = subprocess.Popen([wc.WINE, self.scr[number], *args], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=wc.wine_env(ww.PREFIX, self.server.name))
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.communicate()))
        return process

    def window_named(self, title, process=None):
        def found():
            if process is not None and process.poll() is not None:
                return "gone"
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                 env=dict(os.environ, DISPLAY=self.server.name), capture_output=True,
                                 text=True, timeout=20).stdout.split()
            return int(out[0]) if out else None
        window = poll(found, 30)
        self.assertIsInstance(window, int, "no window named %s" % title)
        return window

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.server.name),
                                capture_output=True, text=True, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)

    def drawn(self, window, x0=0, y0=0, x1=None, y1=None, timeout=15):
        def picture():
            shot = self.server.display.screenshot(window)
            if not shot:
                return None
            region = shot.region(x0, y0, shot.width if x1 is None else x1, shot.height if y1 is None else y1)
            return shot if any(p != (0, 0, 0) for p in region) else None
        shot = poll(picture, timeout)
        self.assertIsNotNone(shot, "the window stays black")
        return shot

    def ended(self, process, within):
        try:
            out, err = process.communicate(timeout=within)
        except subprocess.TimeoutExpired:
            self.fail("the screensaver did not end within %s s" % within)
        return process.returncode, out, err


class Preview(Saver):
    def test_fills_the_given_window_follows_its_size_and_ends_with_it(self):
        # Wine 8 does not show what one process draws with GDI into a child of another's
        # window, so the child is asked after from the parent's side, not seen on the screen.
        if not ww.MINGW_CC:
            self.skipTest("the MinGW-w64 compiler is needed for the preview's host")
        host_exe = os.path.join(self.folder(), "host.exe")
        subprocess.run([ww.MINGW_CC, "-O2", "-o", host_exe,
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_preview_host.c"), "-lgdi32"],
                       check=True)
        for form in (["/p", "HANDLE"], ["/P:HANDLE"]):
            with self.subTest(form=form):
                host = subprocess.Popen([wc.WINE, host_exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=wc.wine_env(ww.PREFIX, self.server.name))
                self.addCleanup(lambda: host.poll() is None and host.kill())
                handle = host.stdout.readline().strip().decode()
                self.assertTrue(handle.isdigit(), handle)

                def child():
                    host.stdin.write(b"child\n")
                    host.stdin.flush()
                    return host.stdout.readline().strip().decode()
                self.assertEqual(child(), "none")
                scr = self.start_scr(2, *[part.replace("HANDLE", handle) for part in form])
                self.assertEqual(poll(lambda: child() == "240 180", 20, 0.2), True, "no child fills the window")
                self.assertIsNone(scr.poll(), "the preview ended by itself")
                host.stdin.write(b"resize\n")
                host.stdin.flush()
                self.assertEqual(poll(lambda: child() == "400 300", 10, 0.2), True, child())
                host.stdin.close()
                code, out, err = self.ended(scr, 10)
                self.assertEqual((code, out, err), (0, b"", b""))
                host.wait(10)

    def test_a_window_that_is_not_there_ends_at_once(self):
        code, out, err = self.ended(self.start_scr(2, "/p", "12345678"), 20)
        self.assertEqual((code, out, err), (0, b"", b""))


class ExeCommandLine(Saver):
    def test_an_exe_takes_a_screensaver_switch_as_the_program_argument(self):
        result = wc.run_windows(ww.PREFIX, ww.windows_exe(2), ["--backend=headless", "--script=10 key a", "/s"],
                                self.folder(), self.server.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"the argument '/s' selects no design", result.stderr)


class FullScreen(Saver):
    def test_fills_the_screen_and_ends_silently_on_a_key_a_click_or_a_move(self):
        for name, end in [("key", ["key", "a"]), ("click", ["click", "1"]),
                          ("move", ["mousemove_relative", "--", "40", "30"])]:
            with self.subTest(end=name):
                self.xdotool("mousemove", "600", "500")
                scr = self.start_scr(2, "/S")
                window = self.window_named("^velorin2$", scr)
                shot = self.drawn(window)
                self.assertEqual((shot.width, shot.height), ww.SCREEN)
                if name == "move":
                    # A jitter of a pixel or two is no move.
                    self.xdotool("mousemove_relative", "--", "2", "1")
                    time.sleep(1)
                    self.assertIsNone(scr.poll(), "a jitter of the pointer ended the screensaver")
                self.xdotool("windowfocus", "--sync", str(window))
                started = time.monotonic()
                self.xdotool(*end)
                code, out, err = self.ended(scr, 5)
                self.assertLess(time.monotonic() - started, 2.5)
                self.assertEqual((code, out, err), (0, b"", b""))

    def test_the_host_locks_stay_as_they_were(self):
        self.server.display.set_locks(True, False, False)
        scr = self.start_scr(2, "/s")
        self.drawn(self.window_named("^velorin2$", scr))
        time.sleep(1)
        self.assertEqual(self.server.display.locks(), {"num": True, "caps": False, "scroll": False})
        self.xdotool("key", "a")
        self.assertEqual(self.ended(scr, 5)[0], 0)
        self.assertEqual(self.server.display.locks(), {"num": True, "caps": False, "scroll": False})


class Settings(Saver):
    def dialog(self, number, *args):
        scr = self.start_scr(number, *args)
        window = self.window_named("^velorin%d screensaver$" % number, scr)
        self.xdotool("windowfocus", "--sync", str(window))
        return scr

    def test_ok_writes_the_registry_cancel_does_not_and_s_reads_it(self):
        for args in ([], ["/c"], ["/C:65552"]):
            with self.subTest(args=args):
                self.reg("delete", r"HKCU\Software\Velorin", "/f")
                scr = self.dialog(2, *args)
                # The warm design's check box has the focus; the scaling is the next control.
                self.xdotool("key", "space", "Tab", "Down", "Return")
                self.assertEqual(self.ended(scr, 10)[0], 0)
                self.assertEqual(self.registry(), {"Warm": "0x1", "Scale": "nearest"})
        scr = self.dialog(2)
        self.xdotool("key", "space", "Escape")
        self.assertEqual(self.ended(scr, 10)[0], 0)
        self.assertEqual(self.registry(), {"Warm": "0x1", "Scale": "nearest"})

        scr = self.start_scr(2, "/s")
        shot = self.drawn(self.window_named("^velorin2$", scr))
        strange = [p for p in colours(shot) if not all(c in ww.EXPANDED for c in p) or not warm(*p)]
        self.assertEqual(strange[:5], [], "not the warm design at nearest scaling")
        self.xdotool("key", "a")
        self.assertEqual(self.ended(scr, 5)[0], 0)

    def test_velorin1_has_no_design_to_choose(self):
        scr = self.dialog(1)
        self.xdotool("key", "Down", "Down", "Return")
        self.assertEqual(self.ended(scr, 10)[0], 0)
        result = self.reg("query", r"HKCU\Software\Velorin\velorin1")
        self.assertIn("Warm", result.stdout)
        self.assertIn("integer", result.stdout)


def main():
    ww.PREFIX = os.path.abspath(sys.argv[1])
    ww.WINDOWS = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])


if __name__ == "__main__":
    main()
