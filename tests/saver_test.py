#!/usr/bin/env python3
"""The programs as a screensaver and drawn into other programs' windows, for real under Xvfb:
velorin2 drawing into a window that the test owns (--window-id, also as XScreenSaver's settings
dialog writes it), which the test resizes; into the root window (--root); and started by the
real XScreenSaver daemon (activated, then deactivated), run as an unprivileged user. The
picture on the screen, scaled back, is a frame of the headless run of the same seed, exactly;
the keyboard's lock states, the window's title and properties and the pointer are looked at
before, during and after.

usage: saver_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool, libX11 or PIL is not installed; the XScreenSaver tests
are skipped without xscreensaver, xhost and runuser, or where no unprivileged user can be had.
"""

import ctypes
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (PROGRAMS, SKIPPED, XLIB, XImage, ZPixmap, Server, credits_pattern,  # noqa: E402
                     ignore_x_errors, missing_window_tools, poll, run_tests, take_programs)
from window_features_test import XFIXES, pointer_visible  # noqa: E402

try:
    from PIL import Image
except ImportError:
    Image = None

SEED = 3
SCREEN = (1280, 1024)
SANITIZERS = ("ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:")
SAVER_USER = "velorin-saver"
InputOnly = 2
RevertToParent = 2


def add_window_calls(x):
    """The Xlib calls that make, change and look at the test's own windows."""
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XCreateWindow.restype = ctypes.c_ulong
    x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                ctypes.c_ulong, ctypes.c_void_p]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XListProperties.restype = ctypes.POINTER(ctypes.c_ulong)
    x.XListProperties.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_int)]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 2 + [ctypes.c_int] * 2


if XLIB is not None:
    add_window_calls(XLIB)


# --- the screen ---------------------------------------------------------------------------------


class Shot:
    """A screenshot as the X server gives it: rows of 32-bit pixels, blue, green, red, pad."""

    def __init__(self, width, height, stride, data):
        self.width, self.height, self.stride, self.data = width, height, stride, data

    def line(self, x, y, w):
        return self.data[y * self.stride + 4 * x:y * self.stride + 4 * (x + w)]

    def all(self, x, y, w, h, colour):
        """Whether every pixel of the rectangle is colour, an (r, g, b)."""
        r, g, b = (bytes([c]) * w for c in colour)
        return all((lambda s: s[2::4] == r and s[1::4] == g and s[0::4] == b)(self.line(x, y + k, w))
                   for k in range(h))

    def black(self, x, y, w, h):
        return self.all(x, y, w, h, (0, 0, 0))

    def sampled(self, x, y, w, h):
        """The picture in the rectangle scaled back to 320 x 200 RGB: each source pixel read at
        the middle of the screen pixels that nearest-neighbour gives it."""
        columns = [4 * (x + (2 * c + 1) * w // 640) for c in range(320)]
        out = bytearray(320 * 200 * 3)
        for r in range(200):
            base = (y + (2 * r + 1) * h // 400) * self.stride
            row = b"".join(self.data[base + c:base + c + 4] for c in columns)
            out[r * 960:r * 960 + 960:3] = row[2::4]
            out[r * 960 + 1:r * 960 + 960:3] = row[1::4]
            out[r * 960 + 2:r * 960 + 960:3] = row[0::4]
        return bytes(out)

    def shows(self, frame, x, y, w, h):
        """Whether the rectangle is the 320 x 200 RGB frame scaled by nearest-neighbour, every
        screen pixel the source pixel under its centre."""
        columns = [3 * ((2 * c + 1) * 320 // (2 * w)) for c in range(w)]
        rows = {}
        for k in range(h):
            r = (2 * k + 1) * 200 // (2 * h)
            if r not in rows:
                source = frame[r * 960:(r + 1) * 960]
                rows[r] = tuple(bytes(source[c + channel] for c in columns) for channel in (2, 1, 0))
            line = self.line(x, y + k, w)
            if (line[0::4], line[1::4], line[2::4]) != rows[r]:
                return False
        return True


def capture(display, window):
    """A screenshot of the window, or None where it cannot be had (gone, unmapped)."""
    size = display.geometry(window)
    if size is None:
        return None
    image = XLIB.XGetImage(display.handle, window, 0, 0, size[0], size[1], ctypes.c_ulong(-1).value, ZPixmap)
    if not image:
        return None
    try:
        im = image.contents
        assert im.bits_per_pixel == 32 and (im.red_mask, im.green_mask, im.blue_mask) == (0xFF0000, 0xFF00, 0xFF)
        return Shot(im.width, im.height, im.bytes_per_line, ctypes.string_at(im.data, im.bytes_per_line * im.height))
    finally:
        ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))(im.f.destroy_image)(image)


def layout(width, height):
    """The 4:3 rectangle centred in a window of that size."""
    if width * 3 > height * 4:
        w, h = height * 4 // 3, height
    else:
        w, h = width, width * 3 // 4
    return (width - w) // 2, (height - h) // 2, w, h


# --- the same seed headless -----------------------------------------------------------------------

FRAMES = {}  # RGB bytes of each frame of the headless run -> its number


def headless_frames():
    """Every frame of the first thirty seconds of velorin2 with the seed, headless, made once: a
    loaded machine's screen is seen at some frame well within them."""
    if not FRAMES:
        folder = tempfile.mkdtemp(prefix="velorin-saver-frames-")
        try:
            subprocess.run([PROGRAMS[2], "--backend=headless", "--seed=%d" % SEED, "--capture=" + folder,
                            "--capture-every=1", "--script=2100 key Esc"], check=True, capture_output=True, timeout=120)
            for name in sorted(os.listdir(folder)):
                with Image.open(os.path.join(folder, name)) as image:
                    FRAMES.setdefault(image.convert("RGB").tobytes(), int(name[6:12]))
        finally:
            shutil.rmtree(folder, True)
    return FRAMES


def frame_shown(shot, rectangle):
    """The number of the headless frame that the picture in the rectangle shows exactly, or None;
    a black picture shows none."""
    sampled = shot.sampled(*rectangle)
    if not any(sampled):
        return None
    number = headless_frames().get(sampled)
    if number is None:
        return None
    return number if shot.shows(sampled, *rectangle) else None


# --- windows of the test's own --------------------------------------------------------------------


class TestWindow:
    """A window that the test's connection owns: a white parent, and inside it, the window
    given to the program, grey, so that what the program paints shows against both."""

    MARGIN = 20
    GREY = (0x40, 0x40, 0x40)

    def __init__(self, test, width, height, parent_size=(900, 700)):
        self.display = test.server.display
        d = self.display.handle
        root = XLIB.XDefaultRootWindow(d)
        self.parent = XLIB.XCreateSimpleWindow(d, root, 0, 0, parent_size[0], parent_size[1], 0, 0, 0xFFFFFF)
        self.window = XLIB.XCreateSimpleWindow(d, self.parent, self.MARGIN, self.MARGIN, width, height, 0, 0,
                                               0x404040)
        XLIB.XStoreName(d, self.window, b"the test's window")
        XLIB.XMapWindow(d, self.window)
        XLIB.XMapWindow(d, self.parent)
        XLIB.XSync(d, 0)
        test.addCleanup(self.destroy)
        self.properties_at_start = self.properties()

    def destroy(self):
        XLIB.XDestroyWindow(self.display.handle, self.parent)
        XLIB.XSync(self.display.handle, 0)

    def resize(self, width, height):
        XLIB.XResizeWindow(self.display.handle, self.window, width, height)
        XLIB.XSync(self.display.handle, 0)

    def focus(self):
        XLIB.XSetInputFocus(self.display.handle, self.window, RevertToParent, 0)
        XLIB.XSync(self.display.handle, 0)

    def pointer_over(self):
        """Whether the pointer, moved into the window, shows."""
        XLIB.XWarpPointer(self.display.handle, 0, self.window, 0, 0, 0, 0, 10, 10)
        XLIB.XSync(self.display.handle, 0)
        return pointer_visible(self.display)

    def title(self):
        name = ctypes.c_char_p()
        XLIB.XFetchName(self.display.handle, self.window, ctypes.byref(name))
        return name.value

    def properties(self):
        count = ctypes.c_int()
        atoms = XLIB.XListProperties(self.display.handle, self.window, ctypes.byref(count))
        found = sorted(atoms[k] for k in range(count.value)) if atoms else []
        if atoms:
            XLIB.XFree(atoms)
        return found

    def outside_untouched(self):
        """Whether the parent around the window is still all white."""
        shot = capture(self.display, self.parent)
        size = self.display.geometry(self.window)
        if shot is None or size is None:
            return False
        m, (w, h) = self.MARGIN, size
        return (shot.all(0, 0, shot.width, m, (255, 255, 255)) and
                shot.all(0, m + h, shot.width, shot.height - m - h, (255, 255, 255)) and
                shot.all(0, m, m, h, (255, 255, 255)) and
                shot.all(m + w, m, shot.width - m - w, h, (255, 255, 255)))

    def picture_follows(self, size):
        """The frame number that the window shows at that size, 4:3 with black bars; else None."""
        def shown():
            shot = capture(self.display, self.window)
            if shot is None or (shot.width, shot.height) != size:
                return None
            x, y, w, h = layout(*size)
            bars = shot.black(0, 0, shot.width, y) and shot.black(0, y + h, shot.width, shot.height - y - h) and \
                shot.black(0, y, x, h) and shot.black(x + w, y, shot.width - x - w, h)
            number = frame_shown(shot, (x, y, w, h)) if bars else None
            return None if number is None else number + 1  # frame 0 is a true value too
        found = poll(shown, 10)
        return None if found is None else found - 1


class Program:
    """velorin2 started by the test with its own arguments and environment."""

    def __init__(self, test, *args, env=None):
        self.test = test
        environment = dict(os.environ, DISPLAY=test.server.name)
        environment.pop("XSCREENSAVER_WINDOW", None)
        environment.update(env or {})
        self.process = subprocess.Popen([PROGRAMS[2], "--seed=%d" % SEED, *args], env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self.kill)

    def alive(self):
        return self.process.poll() is None

    def finish(self, timeout=10):
        """Waits for the end: exit code, standard output, standard error."""
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            self.test.fail("the program did not end")
        err = err.decode(errors="replace")
        for mark in SANITIZERS:
            self.test.assertNotIn(mark, err)
        return self.process.returncode, out, err

    def kill(self):
        if self.process.returncode is None:
            self.process.kill()
            self.process.communicate()


def xdotool(server, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=server.name), check=True, capture_output=True,
                   timeout=20)


# --- the tests -------------------------------------------------------------------------------------


class GivenWindowCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()


class GivenWindowTest(GivenWindowCase):
    def test_picture_fills_the_window_and_follows_its_size(self):
        # Enlarged, 4:3 filling it; wider, with bars at the sides; a preview's small size. Drawn
        # by the CPU into the window's surface, and by SDL's renderer on the window's OpenGL.
        for render in ([], ["--render=gpu"]):
            with self.subTest(render=render):
                if render and os.environ.get("SDL_RENDER_DRIVER") == "software":
                    # SDL's software renderer keeps the given window's first size (a known
                    # limitation, docs/design.md); the surface, the default, follows it.
                    self.skipTest("SDL's software renderer does not follow a given window's size")
                self.follow_three_sizes(render)

    def follow_three_sizes(self, render):
        window = TestWindow(self, 640, 480)
        program = Program(self, "--scale=nearest", *render, "--window-id=%d" % window.window)
        first = window.picture_follows((640, 480))
        self.assertIsNotNone(first, "the window does not show a frame of the same seed at 640 x 480")
        self.assertTrue(window.outside_untouched(), "drawn outside the window")
        window.resize(800, 500)
        later = window.picture_follows((800, 500))
        self.assertIsNotNone(later, "the picture does not follow the window to 800 x 500")
        self.assertGreater(later, first)
        self.assertTrue(window.outside_untouched(), "drawn outside the window")
        window.resize(200, 150)
        self.assertTrue(poll(lambda: (lambda s: s is not None and (s.width, s.height) == (200, 150) and
                                      not s.all(0, 0, 200, 150, TestWindow.GREY) and
                                      any(s.sampled(0, 0, 200, 150)))(capture(window.display, window.window)), 10),
                        "the picture does not follow the window down to 200 x 150")
        self.assertTrue(poll(window.outside_untouched, 5), "drawn outside the window")
        self.assertEqual(window.title(), b"the test's window")
        # Not a screensaver run: the window's keys reach the program, which ends as it does.
        window.focus()
        xdotool(self.server, "key", "a")
        code, out, err = program.finish()
        self.assertEqual(code, 0, err)
        self.assertRegex(out, credits_pattern(2))
        self.assertEqual(window.title(), b"the test's window")

    def test_screensaver_run_touches_nothing_and_a_signal_ends_it(self):
        # --saver with the window given; XScreenSaver's variable alone; and its settings dialog's
        # preview, which adds the id as an argument of its own beside the variable.
        cases = [
            ("--saver", lambda w: (["--saver", "--window-id=0x%x" % w], {})),
            ("XSCREENSAVER_WINDOW", lambda w: ([], {"XSCREENSAVER_WINDOW": "0x%X" % w})),
            ("preview", lambda w: (["--window-id", "0x%X" % w], {"XSCREENSAVER_WINDOW": "0x%X" % w})),
        ]
        display = self.server.display
        for name, arguments in cases:
            with self.subTest(name):
                display.set_locks(num=True, caps=False, scroll=True)
                locks = display.locks()
                window = TestWindow(self, 640, 480)
                args, env = arguments(window.window)
                program = Program(self, "--scale=nearest", *args, env=env)
                self.assertIsNotNone(window.picture_follows((640, 480)), "no frame of the same seed shows")
                self.assertEqual(display.locks(), locks, "the program changed the keyboard's lock states")
                if XFIXES is not None:
                    self.assertFalse(window.pointer_over(), "the pointer shows over the picture")
                # Keys that would end the program, or hold it, or change its lock states.
                window.focus()
                xdotool(self.server, "key", "a", "Escape", "ctrl+Pause", "Num_Lock", "Num_Lock")
                time.sleep(1)
                self.assertTrue(program.alive(), "a key ended the screensaver run")
                later = window.picture_follows((640, 480))
                self.assertIsNotNone(later, "the picture stopped being the program's")
                self.assertEqual(display.locks(), locks)
                program.process.send_signal(signal.SIGTERM)
                started = time.monotonic()
                code, out, err = program.finish()
                self.assertLess(time.monotonic() - started, 1.0)
                self.assertEqual(code, -signal.SIGTERM, err)
                self.assertEqual(out, b"")
                self.assertEqual(display.locks(), locks)
                self.assertEqual(window.title(), b"the test's window")
                self.assertEqual(window.properties(), window.properties_at_start)
                if XFIXES is not None:
                    self.assertTrue(window.pointer_over(), "the pointer stays hidden after the run")

    def test_the_window_gone_ends_the_run_at_once(self):
        window = TestWindow(self, 640, 480)
        program = Program(self, "--saver", "--scale=nearest", "--window-id=%d" % window.window)
        self.assertIsNotNone(window.picture_follows((640, 480)), "no picture")
        window.destroy()
        code, out, err = program.finish(timeout=5)
        self.assertEqual(code, 255, err)
        self.assertEqual(out, b"")
        self.assertEqual(err, "")

    def test_root_window(self):
        # A window in the bar above the picture stays as it is: the root is drawn behind it.
        display = self.server.display
        d = display.handle
        root = XLIB.XDefaultRootWindow(d)
        above = XLIB.XCreateSimpleWindow(d, root, 100, 0, 300, 20, 0, 0, 0xFFFFFF)
        XLIB.XMapWindow(d, above)
        XLIB.XSync(d, 0)
        self.addCleanup(lambda: (XLIB.XDestroyWindow(d, above), XLIB.XSync(d, 0)))
        program = Program(self, "--scale=nearest", "--root")
        x, y, w, h = layout(*SCREEN)
        self.assertEqual((x, y, w, h), (0, 32, 1280, 960))

        def shown():
            shot = capture(display, root)
            ok = shot is not None and shot.black(0, 20, 1280, 12) and shot.black(0, 992, 1280, 32) and \
                shot.all(100, 0, 300, 20, (255, 255, 255)) and shot.black(0, 0, 100, 20)
            return ok and frame_shown(shot, (x, y, w, h)) is not None
        self.assertTrue(poll(shown, 15), "the root does not show a frame of the same seed, 4:3, centred")
        program.process.send_signal(signal.SIGTERM)
        code, out, err = program.finish()
        self.assertEqual(code, -signal.SIGTERM, err)


class GivenWindowErrorTest(GivenWindowCase):
    def test_a_window_that_cannot_be_drawn_into_is_one_line_and_code_2(self):
        d = self.server.display.handle
        root = XLIB.XDefaultRootWindow(d)
        input_only = XLIB.XCreateWindow(d, root, 0, 0, 100, 100, 0, 0, InputOnly, None, 0, None)
        XLIB.XMapWindow(d, input_only)
        XLIB.XSync(d, 0)
        self.addCleanup(lambda: (XLIB.XDestroyWindow(d, input_only), XLIB.XSync(d, 0)))
        cases = [
            (["--window-id=0x1fffff0"], {}, "there is no window 0x1fffff0 on the X display"),
            (["--window-id", "4242"], {}, "there is no window 0x1092"),
            (["--window-id=%d" % input_only], {}, "takes input only"),
            (["--window-id=zz"], {}, "--window-id needs an X window's id"),
            (["--window-id=0"], {}, "--window-id needs an X window's id"),
            (["--window-id=0x100000000"], {}, "--window-id needs an X window's id"),
            ([], {"XSCREENSAVER_WINDOW": "junk"}, "XSCREENSAVER_WINDOW holds 'junk'"),
            (["--saver"], {}, "--saver needs the window to draw into"),
            (["--root", "--window-id=5"], {}, "either --window-id or --root"),
            (["--window-id=5", "--fullscreen"], {}, "--fullscreen does not go with --window-id"),
            (["--root", "--backend=headless"], {}, "--root belongs to the window"),
            (["--root"], {"DISPLAY": ""}, "DISPLAY is not set"),
        ]
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                result = subprocess.run([PROGRAMS[2], *args], capture_output=True, text=True, timeout=20,
                                        env={**os.environ, "DISPLAY": self.server.name, **env})
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(message, result.stderr)

    def test_warm_is_the_argument_that_settings_cannot_give(self):
        # XScreenSaver's settings take switches alone; --warm gives the program its ':)'.
        shots = []
        for argument in ("--warm", ":)"):
            with tempfile.TemporaryDirectory() as folder:
                subprocess.run([PROGRAMS[2], "--backend=headless", "--seed=%d" % SEED, argument, "--capture=" + folder,
                                "--script=140 capture"], check=True, capture_output=True, timeout=60)
                with Image.open(os.path.join(folder, "frame-000140.png")) as image:
                    shots.append(image.convert("RGB").tobytes())
        self.assertEqual(shots[0], shots[1])
        self.assertNotIn(shots[0], headless_frames(), "the warm frame is the cool design's")

    def test_headless_and_terminal_runs_leave_the_variable_alone(self):
        result = subprocess.run([PROGRAMS[2], "--backend=headless", "--script=10 key Esc"], capture_output=True,
                                timeout=20, env=dict(os.environ, XSCREENSAVER_WINDOW="junk"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, credits_pattern(2))


# --- the real XScreenSaver ---------------------------------------------------------------------------


def saver_user():
    """The unprivileged user that runs the daemon (it starts no hack as root): ourselves where we
    are not root, else velorin-saver, made where it is not there; None where none can be had."""
    if os.geteuid() != 0:
        return pwd.getpwuid(os.geteuid())
    try:
        return pwd.getpwnam(SAVER_USER)
    except KeyError:
        pass
    if subprocess.run(["useradd", "--system", "--create-home", "--shell", "/usr/sbin/nologin", SAVER_USER],
                      capture_output=True).returncode != 0:
        return None
    return pwd.getpwnam(SAVER_USER)


def processes_of(path):
    """The ids of the running processes whose program is path."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == path:
                with open("/proc/%s/stat" % entry) as stat:
                    if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                        found.append(int(entry))
        except OSError:
            pass
    return found


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)


class XScreenSaverTest(GivenWindowCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in ("xscreensaver", "xscreensaver-command", "xhost", "runuser")
                   if shutil.which(tool) is None]
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        cls.user = saver_user()
        if cls.user is None:
            raise unittest.SkipTest("no unprivileged user for the XScreenSaver daemon")
        super().setUpClass()

    def as_user(self, *command, **popen):
        env = ["env", "HOME=" + self.home, "DISPLAY=" + self.server.name, "PATH=/usr/bin:/bin"]
        prefix = [] if os.geteuid() != 0 else ["runuser", "-u", self.user.pw_name, "--"]
        return prefix + env + list(command)

    def command(self, *args):
        return subprocess.run(self.as_user("xscreensaver-command", *args), capture_output=True, text=True,
                              timeout=20)

    def setUp(self):
        # The daemon's home and its copy of the program, in a folder of the user's. The program is
        # started with no shell between (one would take the SIGTERM), and writes where the daemon
        # does, into the test's files.
        self.home = tempfile.mkdtemp(prefix="velorin-saver-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.program = os.path.join(self.home, "velorin2")
        shutil.copy2(PROGRAMS[2], self.program)
        self.out, self.err = os.path.join(self.home, "daemon.out"), os.path.join(self.home, "daemon.err")
        with open(os.path.join(self.home, ".xscreensaver"), "w") as f:
            f.write("mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                    "timeout: 1:00:00\ndpmsEnabled: False\n"
                    "programs: %s --seed=%d --scale=nearest\n" % (self.program, SEED))
        for folder, _, names in os.walk(self.home):
            for name in [folder] + [os.path.join(folder, n) for n in names]:
                os.chown(name, self.user.pw_uid, self.user.pw_gid)
        os.chmod(self.home, 0o755)
        subprocess.run(["xhost", "+si:localuser:" + self.user.pw_name], env=dict(os.environ, DISPLAY=self.server.name),
                       check=True, capture_output=True)
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.daemon = subprocess.Popen(self.as_user("xscreensaver", "-no-splash"), stdout=out, stderr=err,
                                           start_new_session=True)
        self.addCleanup(self.stop_daemon)
        self.assertTrue(poll(lambda: self.command("-time").returncode == 0, 20), "the daemon did not start")

    def stop_daemon(self):
        self.command("-exit")
        try:
            self.daemon.wait(10)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
            self.daemon.wait()
        for pid in processes_of(self.program):
            os.kill(pid, signal.SIGKILL)

    def test_activate_shows_the_picture_and_deactivate_ends_it(self):
        display = self.server.display
        display.set_locks(num=True, caps=True, scroll=False)
        locks = display.locks()
        self.assertEqual(self.command("-activate").returncode, 0)
        pids = poll(lambda: processes_of(self.program), 20)
        self.assertTrue(pids, "the daemon did not start the program")
        window = int(environment_of(pids[0])[b"XSCREENSAVER_WINDOW"], 0)
        self.assertEqual(display.geometry(window), SCREEN)
        rectangle = layout(*SCREEN)

        def shown():
            shot = capture(display, window)
            ok = shot is not None and shot.black(0, 0, 1280, 32) and shot.black(0, 992, 1280, 32)
            return ok and frame_shown(shot, rectangle) is not None
        self.assertTrue(poll(shown, 20), "the saver's window does not show a frame of the same seed, 4:3")
        self.assertEqual(display.locks(), locks, "the program changed the keyboard's lock states")
        self.assertEqual(self.command("-deactivate").returncode, 0)
        started = time.monotonic()
        self.assertTrue(poll(lambda: not processes_of(self.program), 8, 0.01), "the program runs on")
        # A plain build ends within a second on a quiet machine; a sanitizer's, or a machine
        # running other tests beside this one, take longer to see the daemon's signal through.
        limit = 5.0 if os.environ.get("VELORIN_SANITIZED") else 3.0
        self.assertLess(time.monotonic() - started, limit, "the program took more than %g s to end" % limit)
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(), b"")
        with open(self.err) as f:
            err = f.read()
        for mark in SANITIZERS:
            self.assertNotIn(mark, err)
        self.assertEqual(display.locks(), locks)


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    take_programs(sys.argv[1:5])
    missing = missing_window_tools() + ([] if Image else ["PIL (python3-pil)"])
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIPPED
    ignore_x_errors()
    return run_tests(sys.argv[5:])


if __name__ == "__main__":
    sys.exit(main())
