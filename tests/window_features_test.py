#!/usr/bin/env python3
"""The window's own features for real, under Xvfb with real key events: full screen with
Alt+Enter (under a small window manager, evilwm, which does full screen), Print Screen, the
scaling modes, the keyboard's lock lights through XKB, keys standing in for the lock keys, a
hidden window, and the window options' errors.

usage: window_features_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool or libX11 is not installed; the full screen tests fail
without evilwm.
"""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (PROGRAMS, XLIB, Png, WindowCase, bars_black, changing, poll, still,  # noqa: E402
                     window_main)

SCREEN = (1280, 1024)
DEFAULT_WINDOW = (960, 720)


# --- the pointer, through XFixes (which SDL itself needs) ----------------------------------------


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def load_xfixes():
    try:
        x = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    except OSError:
        return None
    x.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    x.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    return x


XFIXES = load_xfixes()


def pointer_visible(display):
    """Whether the pointer's current image has a pixel that is not fully transparent."""
    image = XFIXES.XFixesGetCursorImage(display.handle)
    if not image:
        return None
    try:
        im = image.contents
        return any(im.pixels[i] >> 24 for i in range(im.width * im.height))
    finally:
        XLIB.XFree(image)


# --- the same run headless -----------------------------------------------------------------------


def headless_frames(seed, folder):
    """Every frame of a ten-second headless run of velorin2 with the seed, as Png objects."""
    subprocess.run([PROGRAMS[2], "--backend=headless", "--seed=%d" % seed, "--capture=" + folder,
                    "--capture-every=1"], check=True, capture_output=True, timeout=120)
    names = sorted(n for n in os.listdir(folder) if n.startswith("frame-"))
    return [Png(os.path.join(folder, n)) for n in names]


# --- checks of the picture on the screen --------------------------------------------------------


def near(a, b, slack=1):
    return all(abs(p - q) <= slack for p, q in zip(a, b))


def between(p, a, b, slack=1):
    return all(min(x, y) - slack <= z <= max(x, y) + slack for z, x, y in zip(p, a, b))


def whole_blocks(shot, source, x0, y0, across, down):
    """The picture at (x0, y0) is every source pixel as an across x down block, exactly."""
    for y in range(len(source) * down):
        row, expected = shot.rows[y0 + y], source[y // down]
        for x in range(len(expected) * across):
            if row[x0 + x] != expected[x // across]:
                return "pixel (%d, %d) is %s, not %s" % (x, y, row[x0 + x], expected[x // across])
    return None


def sharp_rows(shot, source, across):
    """Sharp scaling in a window whose width is a whole multiple: every column triple is exact,
    every screen row is the source row under it or lies between two neighbours, and every
    source row shows unmixed on at least two screen rows."""
    count = len(source)
    pure = [0] * count
    blended = 0
    for y, row in enumerate(shot.rows):
        if any(row[x] != row[x - x % across] for x in range(shot.width)):
            return "row %d is not whole multiples across" % y
        line = row[0::across]
        centre = (2 * y + 1) * count // (2 * shot.height)
        near_rows = [q for q in (centre - 1, centre, centre + 1) if 0 <= q < count]
        exact = [q for q in near_rows if all(near(p, s) for p, s in zip(line, source[q]))]
        for q in exact:
            pure[q] += 1
        if exact:
            continue
        if not any(q + 1 < count and all(between(p, a, b) for p, a, b in zip(line, source[q], source[q + 1]))
                   for q in near_rows):
            return "row %d is neither source row %d nor between two rows near it" % (y, centre)
        blended += 1
    thin = [r for r in range(count) if pure[r] < 2]
    if thin:
        return "source rows shown too thin: %s" % thin[:10]
    if blended == 0:
        return "no row is smoothed: that is nearest-neighbour, not sharp"
    return None


FILLER = "filler"


def full_disk(test):
    """A folder on a tiny file system that is full, or None where none can be mounted (not root)."""
    if os.geteuid() != 0:
        return None
    folder = tempfile.mkdtemp(prefix="velorin-full-")
    test.addCleanup(shutil.rmtree, folder, True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], capture_output=True).returncode:
        return None
    test.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True)
    try:
        with open(os.path.join(folder, FILLER), "wb") as f:
            f.write(b"x" * 1024 * 1024)
    except OSError:
        pass
    return folder


class FeatureTest(WindowCase):
    """velorin2 in its window."""

    @classmethod
    def setUpClass(cls):
        if cls.window_manager and XFIXES is None:
            raise RuntimeError("libXfixes, which SDL needs, is missing")
        super().setUpClass()

    def start(self, *args, cwd=None):
        return super().start(2, *args, cwd=cwd)

    def freeze(self, run):
        """Drawing and rotation off: the picture stands still."""
        run.key("Scroll_Lock")
        run.key("Num_Lock")
        self.assertTrue(still(run), "the picture does not stand still")


class FullScreenTest(FeatureTest):
    window_manager = True

    def alive_without_output(self, run):
        # Had Enter reached velorin2, it would have faded out and written its text by now.
        self.assertTrue(run.still_running(2.0), "the program ended")
        self.assertTrue(self.server.display.viewable(run.window))
        self.assertTrue(changing(run), "the picture stopped")

    def wait_size(self, run, size):
        self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == size, 10),
                        "window is %s, not %s" % (self.server.display.geometry(run.window), size))

    def pointer_over_window(self, run):
        run.xdotool("mousemove", "--window", str(run.window), "100", "100")
        return pointer_visible(self.server.display)

    def test_alt_enter_toggles_full_screen_and_back(self):
        run = self.start()
        run.picture()
        self.wait_size(run, DEFAULT_WINDOW)
        self.assertTrue(self.pointer_over_window(run), "the pointer is hidden in the window")
        run.key("alt+Return")
        self.wait_size(run, SCREEN)
        # 1280 x 1024 holds a 1280 x 960 picture with bars of 32 rows above and below.
        self.assertTrue(poll(lambda: (lambda s: s is not None and s.width == SCREEN[0] and
                                      bars_black(s, 0, 32, 1280, 960))(run.screenshot()), 5),
                        "full screen picture not 4:3 and centred")
        self.assertTrue(poll(lambda: self.pointer_over_window(run) is False, 5), "the pointer shows")
        self.alive_without_output(run)
        run.key("alt+Return")
        self.wait_size(run, DEFAULT_WINDOW)
        self.assertTrue(poll(lambda: self.pointer_over_window(run), 5), "the pointer stays hidden")
        self.alive_without_output(run)
        self.end_normally(run)

    def test_fullscreen_option_starts_in_full_screen(self):
        run = self.start("--fullscreen")
        run.picture()
        self.wait_size(run, SCREEN)
        run.key("alt+Return")
        self.wait_size(run, DEFAULT_WINDOW)
        self.end_normally(run)

    def test_a_rebound_fullscreen_key_and_the_old_one_reaching_the_program(self):
        run = self.start("--fullscreen-key=Ctrl+F11")
        run.picture()
        self.wait_size(run, DEFAULT_WINDOW)
        # F11 alone is not the key: it reaches velorin2, which would end on it.
        run.key("ctrl+F11")
        self.wait_size(run, SCREEN)
        self.alive_without_output(run)
        run.key("ctrl+F11")
        self.wait_size(run, DEFAULT_WINDOW)
        self.alive_without_output(run)
        # Alt+Enter is the PC's now: velorin2 ends on its Enter.
        run.key("alt+Return")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("Velorin 2 - by Brannoch ("), out)


class ScreenshotTest(FeatureTest):
    def test_print_screen_saves_what_headless_captures(self):
        seed = 7
        folder = self.folder()
        # A file already there keeps its bytes: the shots take the next free numbers.
        with open(os.path.join(folder, "velorin2-0001.png"), "wb") as f:
            f.write(b"mine")
        run = self.start("--seed=%d" % seed, "--screenshots=" + folder)
        run.picture()
        time.sleep(0.3)
        # Drawing off: the pixels stand still while the palette turns on.
        run.key("Scroll_Lock")
        first = self.screenshot_file(run, folder, "velorin2-0002.png")
        second = self.screenshot_file(run, folder, "velorin2-0003.png")
        err = self.end_normally(run)
        with open(os.path.join(folder, "velorin2-0001.png"), "rb") as f:
            self.assertEqual(f.read(), b"mine")
        self.assertEqual(err.splitlines(), ["velorin2: screenshot saved as %s/velorin2-000%d.png" % (folder, n)
                                            for n in (2, 3)])

        for shot in (first, second):
            self.assertEqual((shot.width, shot.height, shot.depth, shot.colour_type), (320, 200, 8, 3))
            self.assertEqual(len(shot.palette), 256)
            self.assertEqual(shot.phys, (6, 5, 0), "pHYs must give the 5:6 pixel")
        self.assertEqual(first.rows, second.rows)
        self.assertTrue(any(any(row) for row in first.rows), "nothing drawn")

        captures = headless_frames(seed, self.folder())
        drawn = [i for i, frame in enumerate(captures) if frame.rows == first.rows]
        self.assertTrue(drawn, "the pixels are no frame of the headless run with the same seed")
        for shot in (first, second):
            turned = [i for i, frame in enumerate(captures) if frame.palette == shot.palette]
            self.assertTrue(turned, "the palette is no frame's of the headless run")
            self.assertGreaterEqual(max(turned), drawn[0], "the palette is older than the drawing")

    def test_screenshot_failure_is_one_line_and_the_run_goes_on(self):
        cases = [("removed", "No such file or directory")]
        full = full_disk(self)
        if full:
            cases.append((full, "No space left on device"))
        for folder, reason in cases:
            with self.subTest(folder=folder):
                if folder == "removed":
                    folder = os.path.join(self.folder(), "removed")
                    os.mkdir(folder)
                run = self.start("--screenshots=" + folder)
                run.picture()
                if folder.endswith("removed"):
                    os.rmdir(folder)
                run.key("Print")
                self.assertTrue(changing(run), "the program stopped")
                err = self.end_normally(run)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("velorin2: screenshot not saved: ") and reason in lines[0], err)
                if os.path.isdir(folder):
                    self.assertEqual([n for n in os.listdir(folder) if n != FILLER], [], "a half-written file was left")


    def test_a_screenshot_key_from_the_settings_file_saves_and_print_screen_does_not(self):
        folder = self.folder()
        settings = os.path.join(self.folder(), "velorin.conf")
        with open(settings, "w") as f:
            f.write("# the window's keys\nscreenshot-key = F9\nscreenshots = %s\n" % folder)
        run = self.start("--config=" + settings)
        run.picture()
        run.key("Print")
        self.assertTrue(run.still_running(0.5))
        self.assertEqual(os.listdir(folder), [], "Print Screen still saves")
        # F9 would end velorin2 if it reached it.
        run.key("F9")
        path = os.path.join(folder, "velorin2-0001.png")
        self.assertTrue(poll(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10), os.listdir(folder))
        self.assertTrue(run.still_running(0.3), "F9 reached the program")
        shot = Png(path)
        self.assertEqual((shot.width, shot.height), (320, 200))
        err = self.end_normally(run)
        self.assertEqual(err.splitlines(), ["velorin2: screenshot saved as %s" % path])
        self.assertEqual(os.listdir(folder), ["velorin2-0001.png"])

    def test_screenshot_folder_is_made_or_refused_at_start(self):
        parent = self.folder()
        made = os.path.join(parent, "shots")
        run = self.start("--screenshots=" + made)
        run.picture()
        self.assertTrue(os.path.isdir(made), "the folder is not made at start")
        self.screenshot_file(run, made, "velorin2-0001.png")
        self.end_normally(run)
        a_file = os.path.join(parent, "file")
        open(a_file, "w").close()
        cases = [(os.path.join(parent, "no", "such"), "cannot create the screenshot folder"),
                 (a_file, "is not a folder")]
        if os.geteuid() != 0:
            locked = self.folder()
            os.chmod(locked, 0o555)
            cases.append((locked, "cannot write into the screenshot folder"))
        env = dict(os.environ, DISPLAY=self.server.name)
        for folder, message in cases:
            with self.subTest(folder=folder):
                result = subprocess.run([PROGRAMS[2], "--screenshots=" + folder], env=env,
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(parent, "no")))


class ScalingTest(FeatureTest):
    def test_modes_in_the_default_window(self):
        # The Print Screen file is the picture's ground truth; the window must show it scaled.
        cases = [
            ([], lambda shot, src: bars_black(shot, 0, 0, 960, 720) and sharp_rows(shot, src, 3)),
            (["--scale=nearest"], lambda shot, src: nearest_rows(shot, src)),
            (["--scale=integer"], lambda shot, src: whole_blocks(shot, src, 0, 60, 3, 3)
             if bars_black(shot, 0, 60, 960, 600) else "not 960 x 600, centred"),
            # Square pixels: a 16:10 window, filled at three times.
            (["--square-pixels"], lambda shot, src: whole_blocks(shot, src, 0, 0, 3, 3)
             if (shot.width, shot.height) == (960, 600) else "window not 960 x 600"),
            (["--scale=smooth"], lambda shot, src: smooth_columns(shot, src)),
        ]
        for args, check in cases:
            with self.subTest(args=args):
                # Without --screenshots the file goes into the current folder.
                folder = self.folder()
                run = self.start(*args, cwd=folder)
                run.picture()
                self.freeze(run)
                source = self.screenshot_file(run, folder, "velorin2-0001.png").colour_rows()
                failure = check(run.screenshot(), source)
                self.assertIn(failure, (None, True), failure)
                self.end_normally(run)


def nearest_rows(shot, source):
    """Every screen row is the source row under its centre (give or take one at a boundary),
    every source pixel three screen pixels across."""
    for y, row in enumerate(shot.rows):
        if any(row[x] != row[x - x % 3] for x in range(shot.width)):
            return "row %d is not whole multiples across" % y
        line = row[0::3]
        r = (2 * y + 1) * len(source) // (2 * shot.height)
        if not any(0 <= q < len(source) and line == source[q] for q in (r - 1, r, r + 1)):
            return "row %d is not source row %d" % (y, r)
    return None


def smooth_columns(shot, source):
    """Smooth scaling mixes neighbouring columns, so some screen pixels are no DAC colour."""
    colours = {p for row in source for p in row}
    return None if any(p not in colours for p in shot.region(0, 0, shot.width, shot.height)) else \
        "every pixel is a DAC colour: not smoothed"


class LockLightsTest(FeatureTest):
    def setUp(self):
        self.addCleanup(self.server.display.set_locks, False, False, False)

    def test_program_lock_writes_reach_the_keyboard_and_every_end_gives_them_back(self):
        # The start-up clears the states on the keyboard too; a normal end gives them back, and
        # so does the window's own end after Ctrl-Break or a closed window, though the program's
        # shut-down does not run there.
        display = self.server.display
        # Without --clearmodifiers: xdotool would give a locked Caps Lock back by pressing it
        # again, after the program has ended (or while it gives its states back).
        cases = [("a", lambda run: run.xdotool("key", "a"), 0),
                 ("Ctrl+Pause", lambda run: run.xdotool("key", "ctrl+Pause"), 255),
                 ("window closed", lambda run: display.close_window(run.window), 255)]
        for start in [(True, True, True), (True, False, False), (False, True, False)]:
            for name, action, exit_code in cases:
                with self.subTest(name=name, start=start):
                    display.set_locks(*start)
                    before = dict(zip(["num", "caps", "scroll"], start))
                    self.assertEqual(display.locks(), before)
                    run = self.start()
                    run.picture()
                    cleared = {"num": False, "caps": False, "scroll": False}
                    self.assertTrue(poll(lambda: display.locks() == cleared, 5), display.locks())
                    if name != "a":
                        # States changed during the run are the program's; they go back too.
                        run.xdotool("key", "Caps_Lock")
                        self.assertTrue(poll(lambda: display.locks()["caps"], 5), display.locks())
                    action(run)
                    code, out, err = run.finish()
                    self.assertEqual(code, exit_code, err)
                    self.assertEqual(display.locks(), before)
                    xset = subprocess.run(["xset", "q"], env=dict(os.environ, DISPLAY=self.server.name),
                                          capture_output=True, text=True)
                    if xset.returncode == 0:
                        self.assertRegex(xset.stdout, r"Caps Lock:\s+%s" % ("on" if start[1] else "off"))
                        self.assertRegex(xset.stdout, r"Num Lock:\s+%s" % ("on" if start[0] else "off"))

    def test_lock_keys_stand_in_and_light_up(self):
        display = self.server.display
        display.set_locks(False, False, False)
        run = self.start("--lock-keys=F11,F12")
        run.picture()
        run.key("F12")
        self.assertTrue(changing(run), "with drawing off the palette must still rotate")
        run.key("F11")
        # F11 and F12 would end velorin2 if they reached it; as the lock keys they stop it all.
        self.assertTrue(still(run), "F11 and F12 did not stop the rotation and the drawing")
        self.assertTrue(poll(lambda: display.locks() == {"num": True, "caps": False, "scroll": True}, 5),
                        display.locks())
        run.key("F11")
        self.assertTrue(changing(run), "F11 again: the rotation must resume")
        self.assertTrue(poll(lambda: not display.locks()["num"], 5), display.locks())
        self.end_normally(run)


class PauseTest(FeatureTest):
    def test_pause_holds_the_picture_and_says_so_in_the_title(self):
        run = self.start()
        run.picture()
        self.assertEqual(run.title(), "velorin2")
        run.key("Pause")
        self.assertTrue(poll(lambda: "paused" in run.title(), 5), run.title())
        self.assertTrue(still(run), "the picture does not stand still while paused")
        # The key that goes on is consumed: velorin2 would end on it.
        run.key("a")
        self.assertTrue(poll(lambda: run.title() == "velorin2", 5), run.title())
        self.assertTrue(changing(run), "the picture did not go on after the key")
        self.assertTrue(run.still_running(0.3), "the key after Pause reached the program")
        self.end_normally(run)

    def test_the_title_tells_of_a_recording_through_a_pause(self):
        folder = self.folder()
        run = self.start("--screenshots=" + folder)
        run.picture()
        run.key("ctrl+alt+r")
        recording = "velorin2 - recording velorin2-0001.gif"
        self.assertTrue(poll(lambda: run.title() == recording, 5), run.title())
        run.key("Pause")
        paused = recording + " (paused: the next key goes on)"
        self.assertTrue(poll(lambda: run.title() == paused, 5), run.title())
        # The key that ends the pause leaves the recording going, and the title says so.
        run.key("a")
        self.assertTrue(poll(lambda: run.title() == recording, 5), run.title())
        self.assertTrue(run.still_running(0.3), "the key after Pause reached the program")
        run.key("ctrl+alt+r")
        self.assertTrue(poll(lambda: run.title() == "velorin2", 5), run.title())
        self.assertTrue(poll(lambda: os.listdir(folder) == ["velorin2-0001.gif"], 10), os.listdir(folder))
        self.end_normally(run)

    def test_the_title_tells_of_the_rotation_and_the_drawing_stopped(self):
        run = self.start()
        run.picture()
        self.assertEqual(run.title(), "velorin2")
        for key, title in [("Num_Lock", "velorin2 - rotation stopped"),
                           ("Scroll_Lock", "velorin2 - rotation and drawing stopped"),
                           ("Num_Lock", "velorin2 - drawing stopped"),
                           ("Pause", "velorin2 - drawing stopped (paused: the next key goes on)"),
                           ("a", "velorin2 - drawing stopped"),
                           ("Scroll_Lock", "velorin2")]:
            run.key(key)
            self.assertTrue(poll(lambda: run.title() == title, 5), "after %s: %s" % (key, run.title()))
        self.assertTrue(changing(run), "the picture does not move")
        self.end_normally(run)


class HiddenWindowTest(FeatureTest):
    def test_hidden_window_keeps_running(self):
        run = self.start()
        run.picture()
        run.xdotool("windowunmap", "--sync", str(run.window))
        self.assertTrue(run.still_running(1.0))
        run.xdotool("windowmap", "--sync", str(run.window))
        run.xdotool("windowfocus", "--sync", str(run.window))
        self.assertTrue(changing(run), "the picture did not come back")
        self.end_normally(run)


class OptionErrorTest(unittest.TestCase):
    def test_malformed_window_options(self):
        cases = [
            (["--scale=blurry"], "sharp, nearest, smooth or integer"),
            (["--scale"], "--scale needs a value"),
            (["--fullscreen=yes"], "--fullscreen takes no value"),
            (["--square-pixels=1"], "--square-pixels takes no value"),
            (["--screenshots="], "--screenshots needs a value"),
            (["--lock-keys=NoSuchKey"], "unknown key 'NoSuchKey'"),
            (["--lock-keys=F11,F11"], "both Num Lock and Scroll Lock"),
            (["--lock-keys=F1,F2,F3"], "one or two keys"),
            (["--lock-keys=,F12"], "a key name on each side"),
            (["--lock-keys=Left Alt"], "cannot stand in"),
            (["--lock-keys=Return"], "'Return' cannot stand in"),
            (["--lock-keys=none,Keypad Enter"], "'Keypad Enter' cannot stand in"),
            (["--lock-keys=F11", "--lock-keys=F12"], "--lock-keys is given twice"),
            (["--fullscreen-key=Ctrl"], "--fullscreen-key: 'Ctrl' cannot be the window's key"),
            (["--record-key=Ctrl+NoSuchKey"], "--record-key: unknown key 'Ctrl+NoSuchKey'"),
            (["--screenshot-key=F11", "--lock-keys=F11"], "'F11' cannot stand in for a lock key; it is the key of "
                                                          "--screenshot-key"),
            (["--record-key=Alt+Enter"], "--record-key: 'Alt+Enter' is the key of --fullscreen-key"),
            (["--record-key=F9", "--backend=headless"], "--record-key belongs to the window"),
            (["--look=sepia"], "unknown look 'sepia' (use clean or crt)"),
            (["--look=crt", "--backend=terminal"], "--look belongs to the window"),
            (["--fullscreen", "--backend=headless"], "--fullscreen belongs to the window"),
            (["--screenshots=/tmp", "--script=70 key Esc"], "--screenshots belongs to the window"),
        ]
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for args, message in cases:
            with self.subTest(args=args):
                result = subprocess.run([PROGRAMS[2], *args], env=env, capture_output=True, text=True,
                                        timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    sys.exit(window_main(__doc__))
