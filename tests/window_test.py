#!/usr/bin/env python3
"""The window backend for real: each program runs as a process against its own Xvfb server,
gets real key events through xdotool (XTEST), and is looked at through screenshots of its
window taken with Xlib (ctypes).

usage: window_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool or libX11 is not installed.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
PROGRAMS = {}

# What the picture may hold: every channel is a 6-bit intensity expanded to 8 bits.
EXPANDED = {((c << 2) | (c >> 4)) for c in range(64)}
HALF = (31 << 2) | (31 >> 4)  # the brightest half-height component, 31


def cool_colour(r, g, b):
    # Blue ramps with at most half as much red, and green at half height: never red-dominant.
    return r <= b and r <= HALF and g <= HALF


def warm_colour(r, g, b):
    # Red ramps with at most half as much blue, yellow with green equal to red.
    return b <= r and g <= r and b <= HALF


# --- Xlib through ctypes ---------------------------------------------------------------------


class XImageFuncs(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in
                ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p), ("f", XImageFuncs),
    ]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XkbStateRec(ctypes.Structure):
    _fields_ = [
        ("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte), ("base_group", ctypes.c_ushort),
        ("latched_group", ctypes.c_ushort), ("mods", ctypes.c_ubyte), ("base_mods", ctypes.c_ubyte),
        ("latched_mods", ctypes.c_ubyte), ("locked_mods", ctypes.c_ubyte), ("compat_state", ctypes.c_ubyte),
        ("grab_mods", ctypes.c_ubyte), ("compat_grab_mods", ctypes.c_ubyte), ("lookup_mods", ctypes.c_ubyte),
        ("compat_lookup_mods", ctypes.c_ubyte), ("ptr_buttons", ctypes.c_ushort),
    ]


ZPixmap = 2
IsViewable = 2
ClientMessage = 33
LSBFirst = 0
XkbUseCoreKbd = 0x100
LockMask = 0x02
XK_Num_Lock = 0xFF7F


def load_xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    try:
        x = ctypes.CDLL(name)
    except OSError:
        return None
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(XkbStateRec)]
    x.XkbLockModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    x.XkbKeysymToModifiers.restype = ctypes.c_uint
    x.XkbKeysymToModifiers.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XkbGetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_int), ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    x.XkbSetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_void_p]
    return x


XLIB = load_xlib()
# A window that goes away between two calls must not end the test process: errors are ignored
# and show as a missing screenshot instead.
X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


class Picture:
    """A screenshot: width, height and the pixels as (r, g, b) rows."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def region(self, x0, y0, x1, y1):
        for y in range(y0, y1):
            row = self.rows[y]
            for x in range(x0, x1):
                yield row[x]

    def __eq__(self, other):
        return self.rows == other.rows


class Display:
    def __init__(self, name):
        self.name = name
        self.handle = XLIB.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError("cannot open X display " + name)

    def close(self):
        XLIB.XCloseDisplay(self.handle)

    def geometry(self, window):
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not XLIB.XGetGeometry(self.handle, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                 ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        return w.value, h.value

    def viewable(self, window):
        attributes = XWindowAttributes()
        if not XLIB.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IsViewable

    def screenshot(self, window):
        size = self.geometry(window)
        if size is None:
            return None
        width, height = size
        image = XLIB.XGetImage(self.handle, window, 0, 0, width, height, ctypes.c_ulong(-1).value, ZPixmap)
        if not image:
            return None
        try:
            im = image.contents
            assert im.bits_per_pixel == 32 and im.byte_order == LSBFirst, "expected a 32-bit LSB-first visual"
            assert (im.red_mask, im.green_mask, im.blue_mask) == (0xFF0000, 0xFF00, 0xFF)
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            rows = []
            for y in range(im.height):
                line = data[y * im.bytes_per_line: y * im.bytes_per_line + 4 * im.width]
                rows.append(list(zip(line[2::4], line[1::4], line[0::4])))
            return Picture(im.width, im.height, rows)
        finally:
            ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))(im.f.destroy_image)(image)

    def root_property_set(self, name):
        """Whether the root window has the property; a window manager sets some when it is up."""
        atom = XLIB.XInternAtom(self.handle, name.encode(), 1)
        if not atom:
            return False
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        XLIB.XGetWindowProperty(self.handle, XLIB.XDefaultRootWindow(self.handle), atom, 0, 1, 0, 0,
                                ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(count),
                                ctypes.byref(remaining), ctypes.byref(data))
        if data:
            XLIB.XFree(data)
        return actual_type.value != 0

    # The keyboard's lock states as the X server holds them: Num Lock and Caps Lock are locked
    # modifiers, Scroll Lock (bound to no modifier in the default keymap) only a light.
    def locks(self):
        state = XkbStateRec()
        XLIB.XkbGetState(self.handle, XkbUseCoreKbd, ctypes.byref(state))
        num = XLIB.XkbKeysymToModifiers(self.handle, XK_Num_Lock)
        index, on, real = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        scroll = XLIB.XkbGetNamedIndicator(self.handle, XLIB.XInternAtom(self.handle, b"Scroll Lock", 0),
                                           ctypes.byref(index), ctypes.byref(on), None, ctypes.byref(real))
        return {"num": bool(num and state.locked_mods & num), "caps": bool(state.locked_mods & LockMask),
                "scroll": bool(scroll and on.value)}

    def set_locks(self, num, caps, scroll):
        mask = XLIB.XkbKeysymToModifiers(self.handle, XK_Num_Lock) | LockMask
        values = (XLIB.XkbKeysymToModifiers(self.handle, XK_Num_Lock) if num else 0) | (LockMask if caps else 0)
        XLIB.XkbLockModifiers(self.handle, XkbUseCoreKbd, mask, values)
        XLIB.XkbSetNamedIndicator(self.handle, XLIB.XInternAtom(self.handle, b"Scroll Lock", 0), 1, int(scroll), 0,
                                  None)
        XLIB.XSync(self.handle, 0)

    def close_window(self, window):
        """What a window manager sends when the user clicks the close button."""
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = XLIB.XInternAtom(self.handle, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = XLIB.XInternAtom(self.handle, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = 0  # CurrentTime
        XLIB.XSendEvent(self.handle, window, 0, 0, ctypes.byref(event))
        XLIB.XFlush(self.handle)


# --- the X server and the program under test ----------------------------------------------------


class Server:
    """An Xvfb of its own; with window_manager, a small one that does full screen (evilwm)."""

    def __init__(self, window_manager=False):
        read_end, write_end = os.pipe()
        # -displayfd: the server picks a free display number itself and writes it when ready.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.display = Display(self.name)
        self.manager = None
        if window_manager:
            # Xvfb has no font path of its own beyond the built-in "fixed".
            self.manager = subprocess.Popen(["evilwm", "-fn", "fixed"], env=dict(os.environ, DISPLAY=self.name),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not poll(lambda: self.display.root_property_set("_NET_SUPPORTING_WM_CHECK"), 10):
                self.stop()
                raise RuntimeError("the window manager did not start")

    def stop(self):
        if self.manager:
            self.manager.terminate()
            self.manager.wait(10)
        self.display.close()
        self.process.terminate()
        self.process.wait(10)


def poll(condition, timeout, interval=0.05):
    """The first true value of condition() within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


class Run:
    """One program run in the window backend, with its window found."""

    def __init__(self, test, server, program, *args, cwd=None, **popen):
        self.test, self.server = test, server
        self.early = b""
        self.finished = False
        path = PROGRAMS[program]
        env = dict(os.environ, DISPLAY=server.name)
        env.pop("NO_COLOR", None)
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
        self.process = subprocess.Popen([path, "--backend=window", *args], env=env, cwd=cwd, **popen)
        self.window = poll(self.find_window, 20)
        if not isinstance(self.window, int):
            self.process.kill()
            out, err = self.process.communicate()
            test.fail("no window appeared for %s; stderr: %s" % (program, err.decode(errors="replace")))
        self.xdotool("windowfocus", "--sync", str(self.window))

    def find_window(self):
        if self.process.poll() is not None:
            return "gone"
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "velorin"], env=dict(os.environ, DISPLAY=self.server.name),
                               capture_output=True, text=True).stdout.split()
        return int(found[0]) if found else None

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.server.name), check=True,
                       capture_output=True, timeout=20)

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    def screenshot(self):
        return self.server.display.screenshot(self.window)

    def picture(self, timeout=10):
        """A screenshot in which the program has drawn something."""
        def drawn():
            shot = self.screenshot()
            return shot if shot and any(p != (0, 0, 0) for p in shot.region(0, 0, shot.width, shot.height)) \
                else None
        shot = poll(drawn, timeout)
        self.test.assertIsNotNone(shot, "the window stays black")
        return shot

    def first_output(self, timeout=20):
        """Waits for the first byte on standard output (the console writes unbuffered)."""
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        self.test.assertTrue(ready, "no output")
        self.early = os.read(self.process.stdout.fileno(), 1)
        return self.early

    def still_running(self, seconds):
        time.sleep(seconds)
        return self.process.poll() is None

    def finish(self, timeout=20):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            self.finished = True
            self.test.fail("the program did not end")
        self.finished = True
        out, err = (self.early + out).decode(errors="replace"), err.decode(errors="replace")
        self.check_sanitizers(err)
        return self.process.returncode, out, err

    def check_sanitizers(self, err):
        # The backend ends the process with _exit, so a sanitizer's report does not change the
        # exit code: it is looked for here.
        for mark in ("ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"):
            self.test.assertNotIn(mark, err)

    def kill(self):
        if self.finished:
            return
        if self.process.poll() is None:
            self.process.kill()
        out, err = self.process.communicate()
        self.check_sanitizers(err.decode(errors="replace"))


def default_signals():
    """A child's signals as a terminal's foreground job has them, whatever the test runner's."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def changing(run, interval=0.1):
    """Whether two screenshots some frames apart differ (a few tries: a frame may repeat)."""
    def differ():
        first = run.screenshot()
        time.sleep(interval)
        second = run.screenshot()
        return first is not None and second is not None and first != second
    return poll(differ, 3, 0) is not None


def still(run, interval=0.1):
    """Whether the picture settles: two screenshots some frames apart are equal."""
    def equal():
        first = run.screenshot()
        time.sleep(interval)
        second = run.screenshot()
        return first is not None and second is not None and first == second
    return poll(equal, 3, 0) is not None


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start(self, program, *args, cwd=None, **popen):
        if program == "velorin1" and not os.path.exists(PROGRAMS[program]):
            self.skipTest(program + " is not built yet")
        run = Run(self, self.server, program, *args, cwd=cwd, **popen)
        self.addCleanup(run.kill)
        return run

    def test_design_colours_then_any_key_ends(self):
        # Nearest-neighbour scaling, so that every pixel on the screen is one of the DAC's.
        cases = [
            ("velorin2", [], cool_colour, "Velorin 2 - by Brannoch ("),
            ("velorin2", [":)"], warm_colour, "Velorin 2 - by Brannoch ("),
            ("velorin3", [], cool_colour, "Velorin 3 - by Brannoch ("),
            ("velorin4", [":)"], warm_colour, "Velorin 4 - by Brannoch ("),
        ]
        for program, args, design, title in cases:
            with self.subTest(program=program, args=args):
                run = self.start(program, "--scale=nearest", *args)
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
        run = self.start("velorin2")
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
        run = self.start("velorin2")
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
                run = self.start("velorin2")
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
                run = self.start("velorin2", preexec_fn=default_signals)
                run.picture()
                action(run, number)
                code, out, err = run.finish(timeout=10)
                os.kill(self.server.process.pid, signal.SIGCONT)
                self.assertEqual(code, -number, err)
                self.assertEqual(out, "")
        with self.subTest("at start"):
            env = dict(os.environ, DISPLAY=self.server.name)
            process = subprocess.Popen([PROGRAMS["velorin2"], "--backend=window"], env=env, preexec_fn=default_signals,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(0.05)
            process.terminate()
            out, err = process.communicate(timeout=10)
            self.assertEqual(process.returncode, -signal.SIGTERM, err)

    def test_closed_standard_output_or_error_does_not_hang(self):
        # The X connection must not take the number of a closed standard file: the closing text
        # and the screenshot's line would go into it.
        for descriptor in (1, 2):
            with self.subTest(closed=descriptor), tempfile.TemporaryDirectory() as folder:
                run = self.start("velorin2", "--screenshots=" + folder,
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
        run = self.start("velorin2")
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
        result = subprocess.run([PROGRAMS["velorin2"], "--backend=window"], env=env, capture_output=True,
                                text=True, timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, "")
        self.assertIn("window", result.stderr)

    def test_first_program_commands(self):
        run = self.start("velorin1")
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


def main(doc=__doc__, module="__main__"):
    if len(sys.argv) < 5:
        print(doc)
        return 2
    PROGRAMS.update({"velorin%d" % (i + 1): os.path.abspath(sys.argv[1 + i]) for i in range(4)})
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if XLIB is None:
        missing.append("libX11")
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIPPED
    XLIB.XSetErrorHandler(ctypes.cast(X_ERROR_HANDLER, ctypes.c_void_p))
    program = unittest.main(module=module, argv=[sys.argv[0]] + sys.argv[5:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
