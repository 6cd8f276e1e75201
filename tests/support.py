"""What the programs' process tests share: the built programs and a runner for them, their
closing text, a reader of the PNG files they write (and their frames enlarged as a recording
enlarges them), headless Firefox and Chromium started for the browser tests, and for the window's tests an Xvfb server
of their own (-displayfd), the program's window found and looked at through Xlib (ctypes),
and real key events through xdotool (XTEST).

The test scripts import it from their own folder; nothing here is a test.
"""

import atexit
import ctypes
import ctypes.util
import http.server
import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

SKIPPED = 77  # the exit code that CTest counts as a skipped test (SKIP_RETURN_CODE)
RUN_TIMEOUT = 20  # seconds of real time; a ten-second virtual run takes a small part of it

# Every program reads a settings file at start; the tests' programs find none but their own,
# whatever the user running them keeps in theirs.
SETTINGS_HOME = tempfile.mkdtemp(prefix="velorin-settings-")
atexit.register(shutil.rmtree, SETTINGS_HOME, True)
os.environ["XDG_CONFIG_HOME"] = SETTINGS_HOME

# --- the programs ----------------------------------------------------------------------------

PROGRAMS = {}  # 1 to 4: the path of velorin1 to velorin4, as the command line gave them


def take_programs(paths):
    """The command line's program paths, velorin1 first, into PROGRAMS."""
    PROGRAMS.update({number: os.path.abspath(path) for number, path in enumerate(paths[:4], start=1)})


def program(number):
    """The path of velorin<number>; the test is skipped where that program is not built."""
    path = PROGRAMS.get(number)
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("velorin%d is not built" % number)
    return path


def run_program(number, *args, **options):
    """Runs velorin<number> to its end, in the headless backend unless args choose one; the
    standard output and error are captured unless options say otherwise."""
    path = program(number)
    backend = [] if any(os.fsdecode(a).startswith("--backend") for a in args) else ["--backend=headless"]
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([path, *backend, *args], timeout=RUN_TIMEOUT, **options)


def start_program(number, *args, **options):
    """Starts velorin<number> as run_program runs it and returns the process (subprocess.Popen),
    its standard output and error pipes unless options say otherwise; the caller waits for it."""
    path = program(number)
    backend = [] if any(os.fsdecode(a).startswith("--backend") for a in args) else ["--backend=headless"]
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen([path, *backend, *args], **options)


def run_tests(arguments):
    """Runs the test script's own tests, verbosely, with unittest's further arguments; returns
    the exit code, 0 when all passed."""
    result = unittest.main(module="__main__", argv=[sys.argv[0]] + arguments, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


# The closing text, exact but for the date in the title.
LATER_TITLE = rb"Velorin %d - by Brannoch \([^()\n]+\)\n"
LATER_REST = (
    b"\n"
    b"A happy (warm color) palette may be selected by starting\n"
    b"this program with the :) option.\n"
    b"Example:  velorin%d :)\n"
    b"\n"
    b"Keys: Num Lock toggles palette rotation.\n"
    b"      Scroll Lock toggles drawing.\n"
    b"\n"
)
FIRST_TITLE = rb"Velorin - by Brannoch \([^()\n]+\)\n"
FIRST_REST = (
    b"\n"
    b"Keys: Num Lock toggles palette rotation.\n"
    b"      Scroll Lock toggles drawing.\n"
    b'      SPACE uses new "random" numbers.\n'
    b"      ENTER clears the screen.\n"
)


def credits_pattern(number):
    """The closing text of velorin<number> as a regular expression over bytes."""
    if number == 1:
        return FIRST_TITLE + re.escape(FIRST_REST)
    return (LATER_TITLE % number) + re.escape(LATER_REST % number)


# --- PNG files -------------------------------------------------------------------------------


def unfilter(raw, width, height):
    """PNG scanline filters for one byte per pixel."""
    out = bytearray()
    previous = bytearray(width)
    stride = width + 1
    for y in range(height):
        kind = raw[y * stride]
        line = bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            left = line[x - 1] if x else 0
            up = previous[x]
            upper_left = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                line[x] = (line[x] + predictor) & 0xFF
            elif kind != 0:
                raise AssertionError("bad filter type %d" % kind)
        out += line
        previous = line
    return bytes(out)


def read_png(path):
    """An indexed PNG file's chunks, header, palette and unfiltered pixels; its CRCs checked."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    chunks = []
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, "%s: bad CRC in %s" % (path, kind)
        chunks.append((kind, body))
        at += 12 + length
    kinds = [kind for kind, _ in chunks]
    width, height, depth, colour_type, compression, filtering, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    palette_bytes = b"".join(body for kind, body in chunks if kind == b"PLTE")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    return {
        "kinds": kinds,
        "header": (width, height, depth, colour_type, compression, filtering, interlace),
        "palette_bytes": palette_bytes,
        "palette": [tuple(palette_bytes[3 * k:3 * k + 3]) for k in range(len(palette_bytes) // 3)],
        "raw_length": len(raw),
        "pixels": unfilter(raw, width, height) if len(raw) == height * (width + 1) else b"",
        "phys": next((struct.unpack(">IIB", body) for kind, body in chunks if kind == b"pHYs"), None),
    }


def frames_in(folder):
    """The file names in a capture folder, in frame order."""
    return sorted(os.listdir(folder))


class Png:
    """An indexed PNG: size, the palette as (r, g, b), the pixels as rows of indices, pHYs."""

    def __init__(self, path):
        png = read_png(path)
        self.width, self.height, self.depth, self.colour_type = png["header"][:4]
        self.palette = png["palette"]
        self.phys = png["phys"]
        pixels = png["pixels"]
        self.rows = [pixels[y * self.width:(y + 1) * self.width] for y in range(self.height)]

    def colour_rows(self):
        return [[self.palette[i] for i in row] for row in self.rows]


def png_rgb(path, scale=1):
    """A captured frame as RGB bytes, its indices through its palette, enlarged scale times."""
    png = read_png(path)
    palette = png["palette"]
    rows = []
    for y in range(200):
        row = b"".join(bytes(palette[i]) * scale for i in png["pixels"][320 * y:320 * (y + 1)])
        rows.extend([row] * scale)
    return b"".join(rows)


def repeat_plan(source, output):
    """The source row (or column) that each output row shows: the one under its centre."""
    return [(2 * x + 1) * source // (2 * output) for x in range(output)]


def enlarge(rgb, width, height):
    """320 x 200 RGB bytes enlarged to width x height by repeating rows and columns, as the
    recorder enlarges them; the columns go through a transposed picture, whose rows they are.
    Needs PIL."""
    from PIL import Image
    rows = [rgb[960 * y:960 * (y + 1)] for y in range(200)]
    tall = Image.frombytes("RGB", (320, height), b"".join(rows[r] for r in repeat_plan(200, height)))
    across = tall.transpose(Image.Transpose.TRANSPOSE).tobytes()
    columns = [across[3 * height * c:3 * height * (c + 1)] for c in range(320)]
    wide = Image.frombytes("RGB", (height, width), b"".join(columns[c] for c in repeat_plan(320, width)))
    return wide.transpose(Image.Transpose.TRANSPOSE).tobytes()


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


# --- the X server and the program in its window ------------------------------------------------

BLACK = (0, 0, 0)


class Server:
    """An Xvfb of its own; with window_manager, a small one that does full screen (evilwm)."""

    def __init__(self, window_manager=False):
        if window_manager and shutil.which("evilwm") is None:
            raise RuntimeError("full screen needs a window manager: install Debian's evilwm")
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
    """velorin<number> run in the window backend, with its window found."""

    def __init__(self, test, server, number, *args, cwd=None, **popen):
        self.test, self.server, self.number = test, server, number
        self.early = b""
        self.finished = False
        path = PROGRAMS[number]
        env = dict(os.environ, DISPLAY=server.name)
        env.pop("NO_COLOR", None)
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
        self.process = subprocess.Popen([path, "--backend=window", *args], env=env, cwd=cwd, **popen)
        self.window = poll(self.find_window, 20)
        if not isinstance(self.window, int):
            self.process.kill()
            out, err = self.process.communicate()
            test.fail("no window appeared for velorin%d; stderr: %s" % (number, err.decode(errors="replace")))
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

    def title(self):
        return subprocess.run(["xdotool", "getwindowname", str(self.window)],
                              env=dict(os.environ, DISPLAY=self.server.name), capture_output=True,
                              text=True).stdout.strip()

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


def bars_black(shot, x, y, w, h):
    """Everything outside the rectangle is black, and the rectangle is not."""
    outside = set(shot.region(0, 0, shot.width, y)) | set(shot.region(0, y + h, shot.width, shot.height)) | \
        set(shot.region(0, y, x, y + h)) | set(shot.region(x + w, y, shot.width, y + h))
    return outside <= {BLACK} and set(shot.region(x, y, x + w, y + h)) != {BLACK}


class WindowCase(unittest.TestCase):
    """Tests of the programs in their window, against an Xvfb of the class's own; with
    window_manager, under evilwm."""

    window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.server = Server(window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start(self, number, *args, cwd=None, **popen):
        """velorin<number> with its window up, killed at the test's end if it still runs."""
        if number == 1 and not os.path.exists(PROGRAMS[number]):
            self.skipTest("velorin1 is not built yet")
        run = Run(self, self.server, number, *args, cwd=cwd, **popen)
        self.addCleanup(run.kill)
        return run

    def folder(self):
        """A new folder, removed at the test's end."""
        folder = tempfile.mkdtemp(prefix="velorin-window-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def end_normally(self, run):
        """Ends a later program with a key; returns its standard error."""
        run.key("a")
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("Velorin %d - by Brannoch (" % run.number), out)
        return err

    def screenshot_file(self, run, folder, name):
        """Print Screen, and the file it writes into folder under name."""
        run.key("Print")
        path = os.path.join(folder, name)
        self.assertTrue(poll(lambda: os.path.exists(path) and not os.path.exists(path + ".tmp")
                             and os.path.getsize(path) > 0, 10), "no " + name)
        return Png(path)


def missing_window_tools():
    """What the window's tests need and is not installed."""
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if XLIB is None:
        missing.append("libX11")
    return missing


def ignore_x_errors():
    XLIB.XSetErrorHandler(ctypes.cast(X_ERROR_HANDLER, ctypes.c_void_p))


def window_main(doc):
    """A window test script's main: the four programs' paths, then unittest's arguments. Returns
    2 without the paths, SKIPPED without Xvfb, xdotool or libX11, else run_tests's code."""
    if len(sys.argv) < 5:
        print(doc)
        return 2
    take_programs(sys.argv[1:5])
    missing = missing_window_tools()
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIPPED
    ignore_x_errors()
    return run_tests(sys.argv[5:])


# The web page's tests: a static server that keeps quiet, and the headless run that a page's run
# is compared with.
class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def headless_run(number, seed, script, warm, folder):
    arguments = [PROGRAMS[number], "--backend=headless", "--seed=%d" % seed, "--script=" + script]
    if folder:
        arguments.append("--capture=" + folder)
    if warm:
        arguments.append(":)")
    return subprocess.run(arguments, capture_output=True, text=True, timeout=60)


def closing_text(stdout):
    return [line.rstrip() for line in stdout.rstrip("\n").split("\n")]


# --- the browsers ----------------------------------------------------------------------------
# Headless Chromium through chromedriver (Selenium), headless Firefox through the WebDriver BiDi
# that it serves itself (no geckodriver is packaged).

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
FIREFOX = "/usr/bin/firefox-esr"

try:
    import websocket
except ImportError:
    websocket = None


def start_chromium(profile):
    """Chromium headless on the profile folder, its console kept for the test; needs Selenium."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1024,800"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        # Chromium's sandbox refuses to start as root.
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


# Quiet a fresh profile: no first-run pages, updates or studies fetched from the network.
PROFILE_PREFERENCES = """
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("app.update.disabledForTesting", true);
user_pref("app.normandy.enabled", false);
user_pref("messaging-system.rsexperimentloader.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("extensions.update.enabled", false);
"""


class BidiError(Exception):
    pass


class Bidi:
    """One WebDriver BiDi connection: commands wait for their answers; the events that come
    meanwhile are kept in events."""

    def __init__(self, url):
        self.socket = websocket.create_connection(url, suppress_origin=True, timeout=60)
        self.last_id = 0
        self.events = []

    def call(self, method, **params):
        self.last_id += 1
        self.socket.send(json.dumps({"id": self.last_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("type") == "event":
                self.events.append(message)
            elif message.get("id") == self.last_id:
                if message.get("type") == "error":
                    raise BidiError("%s: %s: %s" % (method, message.get("error"), message.get("message")))
                return message["result"]

    def close(self):
        self.socket.close()


def start_firefox(profile):
    """Firefox headless on the profile folder with its BiDi on a port of the system's choosing,
    which it prints: the process, its log (open) and the BiDi connection. Needs websocket."""
    with open(os.path.join(profile, "user.js"), "w") as f:
        f.write(PROFILE_PREFERENCES)
    log = open(os.path.join(profile, "firefox.log"), "w+")
    process = subprocess.Popen([FIREFOX, "--headless", "--remote-debugging-port=0", "--profile", profile,
                                "--no-remote"], stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        log.seek(0)
        found = re.search(r"WebDriver BiDi listening on (ws://\S+)", log.read())
        if found:
            return process, log, Bidi(found.group(1) + "/session")
        if process.poll() is not None:
            break
        time.sleep(0.1)
    process.kill()
    process.wait()
    log.seek(0)
    output = log.read()
    log.close()
    raise RuntimeError("Firefox did not start its WebDriver BiDi:\n" + output[-2000:])


def stop_firefox(process, log, bidi, profile):
    """Closes the browser that start_firefox started, waits for it (kills it after 20 s), and
    removes its profile folder."""
    try:
        bidi.call("browser.close")
        bidi.close()
    finally:
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        log.close()
        shutil.rmtree(profile, ignore_errors=True)
