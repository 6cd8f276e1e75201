#!/usr/bin/env python3
"""The built programs in the terminal backend, in a pseudo-terminal read by pyte.

Usage: terminal_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 (paths; a missing one is skipped).

The program runs as a shell's foreground job would: in a process group of its own in the
pseudo-terminal's session, so that Ctrl+Z stops it and the test can bring it back as fg does.
"""

import os
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time
import unittest

import pyte

try:
    from PIL import Image
except ImportError:
    Image = None

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import credits_pattern, program, read_png, run_tests, take_programs  # noqa: E402

START_TIMEOUT = 10

F7, F8 = b"\x1b[18~", b"\x1b[19~"
KITTY_NUM_LOCK, KITTY_SCROLL_LOCK = b"\x1b[57360u", b"\x1b[57359u"
# The kitty protocol's private sequences, which pyte does not know.
KITTY_SEQUENCE = re.compile(rb"\x1b\[[<>=?][0-9;]*u")
CLEARED_SCREEN = re.compile(rb"\x1b\[0m\x1b\[\d+;1H(?:\r?\n)+\x1b\[H")
CSI_SEQUENCE = re.compile(rb"\x1b\[[0-9;?<>=]*[ -/]*[@-~]")


def stty(slave_name):
    with open(slave_name, "rb") as tty:
        return subprocess.run(["stty", "-a"], stdin=tty, capture_output=True, check=True).stdout


class Modes:
    """The terminal modes that the output has set: alternate screen, cursor, kitty flags."""

    def __init__(self):
        self.alternate = False
        self.cursor_hidden = False
        self.kitty_depth = 0

    def follow(self, data):
        for match in re.finditer(rb"\x1b\[\?(1049|25)([hl])|\x1b\[([<>])[0-9;]*u", data):
            if match.group(1) == b"1049":
                self.alternate = match.group(2) == b"h"
            elif match.group(1) == b"25":
                self.cursor_hidden = match.group(2) == b"l"
            else:
                self.kitty_depth += 1 if match.group(3) == b">" else -1

    def normal(self):
        return not self.alternate and not self.cursor_hidden and self.kitty_depth == 0


class Run:
    """One program in a pseudo-terminal of its own, with a session leader that acts as the shell."""

    def __init__(self, path, *args, columns=80, rows=25, env=None, kitty=False, answer=True):
        self.master, slave = os.openpty()
        self.slave_name = os.ttyname(slave)
        self.resize_pty(columns, rows)
        self.stty_before = stty(self.slave_name)
        self.kitty = kitty
        self.answer = answer
        self.raw = bytearray()
        self.fed = 0
        self.modes = Modes()
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("NO_COLOR", None)
        environment.update({"TERM": "xterm-256color", "COLORTERM": "truecolor"})
        environment.update(env or {})
        report_read, report_write = os.pipe()
        command_read, command_write = os.pipe()
        self.leader = os.fork()
        if self.leader == 0:
            os.close(report_read)
            os.close(command_write)
            os.close(self.master)
            self._lead(slave, path, args, environment, report_write, command_read)
        os.close(slave)
        os.close(report_write)
        os.close(command_read)
        self.reports = os.fdopen(report_read, "rb", buffering=0)
        self.commands = command_write
        self.pid = int(self._report().decode())
        self.status = None

    @staticmethod
    def _lead(slave, path, args, environment, report, commands):
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            child = os.fork()
            if child == 0:
                os.setpgid(0, 0)
                os.tcsetpgrp(slave, os.getpid())
                signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.execve(path, [path, *args], environment)
            os.setpgid(child, child)
            os.write(report, b"%d\n" % child)
            while True:
                _, status = os.waitpid(child, os.WUNTRACED)
                if os.WIFSTOPPED(status):
                    os.tcsetpgrp(slave, os.getpgrp())
                    os.write(report, b"stopped\n")
                    os.read(commands, 1)
                    os.tcsetpgrp(slave, child)
                    os.killpg(child, signal.SIGCONT)
                    continue
                os.write(report, b"%d\n" % status)
                break
        finally:
            os._exit(0)

    def _report(self):
        line = b""
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([self.reports], [], [], START_TIMEOUT)
            if not ready:
                raise AssertionError("the session leader said nothing")
            line += self.reports.read(1)
        return line.strip()

    def resize_pty(self, columns, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def resize(self, columns, rows):
        self.pump(0.05)
        self.screen.resize(rows, columns)
        self.resize_pty(columns, rows)

    def send(self, data):
        os.write(self.master, data)

    def pump(self, seconds):
        """Reads the output for that long, answering the terminal queries as a terminal would."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(left, 0))
            if ready:
                try:
                    data = os.read(self.master, 1 << 16)
                except OSError:
                    data = b""
                if data:
                    self._take(data)
            # The deadline holds while output keeps coming: the program writes frames as fast
            # as they are read, so there may never be a pause to return in.
            if left <= 0:
                return

    def _take(self, data):
        self.raw += data
        # Feed whole sequences only: hold back an escape sequence not yet complete.
        end = len(self.raw)
        last = self.raw.rfind(b"\x1b", self.fed)
        if last >= 0 and not re.match(rb"\x1b(\[[0-9;?<>=]*[ -/]*[@-~]|[^\[])", bytes(self.raw[last:])):
            end = last
        chunk = bytes(self.raw[self.fed:end])
        self.fed = end
        self.modes.follow(chunk)
        if self.answer and b"\x1b[?u" in chunk and self.kitty:
            self.send(b"\x1b[?0u")
        if self.answer and b"\x1b[c" in chunk:
            self.send(b"\x1b[?62;22c")
        self.stream.feed(KITTY_SEQUENCE.sub(b"", chunk))

    def wait_until(self, condition, timeout=START_TIMEOUT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.05)
            if condition():
                return True
        return False

    def cell(self, x, y):
        return self.screen.buffer[y][x]

    def cells(self, layout):
        """The picture's pixels as (upper, lower) colours, row by row, from what the screen shows."""
        x0, y0, width, height = layout
        pixels = []
        for y in range(y0, y0 + height):
            for x in range(x0, x0 + width):
                char = self.cell(x, y)
                if char.data == "\u2580":
                    pixels.append((char.fg, char.bg))
                elif char.data == "\u2584":
                    pixels.append((char.bg, char.fg))
                elif char.data == "\u2588":
                    pixels.append((char.fg, char.fg))
                else:
                    pixels.append((char.bg, char.bg))
        return pixels

    def picture_drawn(self, layout):
        return all(colour != "default" for pair in self.cells(layout) for colour in pair)

    def line(self, y):
        return self.screen.display[y]

    def finished(self):
        if self.status is None:
            ready, _, _ = select.select([self.reports], [], [], 0)
            if ready:
                report = self._report()
                if report == b"stopped":
                    self.stopped = True
                    return False
                self.status = int(report)
        return self.status is not None

    def wait_stopped(self, timeout=START_TIMEOUT):
        self.stopped = False
        return self.wait_until(lambda: self.finished() or self.stopped, timeout) and self.stopped

    def continue_job(self):
        os.write(self.commands, b"c")

    def finish(self, timeout=START_TIMEOUT):
        if not self.wait_until(self.finished, timeout):
            self.kill()
            raise AssertionError("the program did not end; screen:\n" + "\n".join(self.screen.display))
        self.pump(0.05)
        self.stty_after = stty(self.slave_name)
        self.close()
        return self.status

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.close()

    def close(self):
        for fd in (self.master, self.commands):
            try:
                os.close(fd)
            except OSError:
                pass
        self.reports.close()
        try:
            os.waitpid(self.leader, 0)
        except ChildProcessError:
            pass

    def after_picture(self):
        """The bytes written after the picture's screen was last left, without control sequences
        and without the line ends of a cleared text screen (which scroll the screen's lines away)."""
        at = self.raw.rfind(b"\x1b[?1049l")
        text = bytes(self.raw[at + len(b"\x1b[?1049l"):] if at >= 0 else self.raw)
        text = CLEARED_SCREEN.sub(b"", text)
        return CSI_SEQUENCE.sub(b"", text).replace(b"\r\n", b"\n")


# The picture at 80 x 25 (64 x 24 cells from column 8) and 160 x 50 (130 x 49 from column 15).
LAYOUT_80 = (8, 0, 64, 24)
LAYOUT_160 = (15, 0, 130, 49)


def downscale(pixels, palette, layout):
    """The frame averaged into the layout's cells as the terminal backend does it, as hex colours."""
    _, _, width, height = layout
    columns = [x * 320 // width for x in range(width + 1)]
    rows = [y * 200 // (2 * height) for y in range(2 * height + 1)]
    halves = []
    for py in range(2 * height):
        line = []
        for x in range(width):
            total = [0, 0, 0]
            for y in range(rows[py], rows[py + 1]):
                for k in pixels[y * 320 + columns[x]:y * 320 + columns[x + 1]]:
                    colour = palette[k]
                    total[0] += colour[0]
                    total[1] += colour[1]
                    total[2] += colour[2]
            count = (rows[py + 1] - rows[py]) * (columns[x + 1] - columns[x])
            line.append("%02x%02x%02x" % tuple((c + count // 2) // count for c in total))
        halves.append(line)
    return [(halves[2 * y][x], halves[2 * y + 1][x]) for y in range(height) for x in range(width)]


class TerminalCase(unittest.TestCase):
    def start(self, number, *args, **kwargs):
        run = Run(program(number), "--backend=terminal", *args, **kwargs)
        self.addCleanup(run.kill)
        return run

    def assert_given_back(self, run):
        self.assertTrue(run.modes.normal(), "modes left set: alternate %s, cursor hidden %s, kitty depth %d" % (
            run.modes.alternate, run.modes.cursor_hidden, run.modes.kitty_depth))
        self.assertEqual(run.stty_after, run.stty_before)

    def start_picture(self, number, *args, layout=LAYOUT_80, **kwargs):
        run = self.start(number, *args, **kwargs)
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(layout)), "\n".join(run.screen.display))
        return run

    def freeze(self, run, keys, layout=LAYOUT_80):
        """Sends the lock keys that stop drawing and rotation; returns the still picture."""
        run.send(keys)
        run.pump(0.3)
        still = run.cells(layout)
        run.pump(0.3)
        self.assertEqual(run.cells(layout), still, "the picture still changes")
        return still


class Picture(TerminalCase):
    def test_cells_equal_the_headless_frame_downscaled(self):
        seed = "--seed=4242"
        run = self.start_picture(2, seed)
        run.pump(0.3)
        # Scroll Lock, then Num Lock, at once: drawing and rotation stop within a pass.
        still = self.freeze(run, F8 + F7)
        run.send(b"q")
        self.assertEqual(run.finish(), 0)
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([program(2), "--backend=headless", seed, "--capture=" + folder, "--capture-every=1",
                            "--script=300 key Esc"], check=True, capture_output=True, timeout=60)
            frames = [read_png(os.path.join(folder, name)) for name in sorted(os.listdir(folder))]
        # The keys came while a pass waited for its retrace: its rotation was shown, its outline
        # not drawn. So the pixels of one frame go with the palette of that frame or the next.
        sample = list(range(0, len(still), 97))
        for i, frame in enumerate(frames):
            for palette_frame in frames[i:i + 2]:
                palette = palette_frame["palette"] + [(0, 0, 0)] * (256 - len(palette_frame["palette"]))
                cells = downscale(frame["pixels"], palette, LAYOUT_80)
                if all(cells[k] == still[k] for k in sample) and cells == still:
                    return
        self.fail("no headless frame downscaled gives the terminal's picture")

    def test_resize_lays_the_picture_out_again(self):
        run = self.start_picture(3)
        self.assertIn("F7: Num Lock (rotation)", run.line(24))
        run.resize(160, 50)
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_160)), "\n".join(run.screen.display))
        self.assertIn("F8: Scroll Lock (drawing)", run.line(49))
        self.assertEqual(run.cell(14, 10).bg, "default")
        run.resize(30, 10)
        self.assertTrue(run.wait_until(lambda: "too small" in "".join(run.screen.display)))
        run.resize(80, 25)
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)))
        run.send(b" ")
        self.assertEqual(run.finish(), 0)
        self.assert_given_back(run)


class Keys(TerminalCase):
    def test_stand_ins_stop_rotation_and_drawing_and_a_key_ends_it(self):
        run = self.start_picture(4)
        first = run.cells(LAYOUT_80)
        run.pump(0.2)
        self.assertNotEqual(run.cells(LAYOUT_80), first, "the picture does not move")
        self.freeze(run, F7 + F8)
        run.send(b"x")
        self.assertEqual(run.finish(), 0)
        self.assertRegex(run.after_picture(), b"\\A" + credits_pattern(4) + b"\\Z")
        self.assert_given_back(run)

    def test_the_status_line_tells_of_the_recording_and_the_rotation_and_drawing_stopped(self):
        keys = ["F7: Num Lock (rotation)", "F8: Scroll Lock (drawing)", "Ctrl+\\: Ctrl-Break"]

        def shows(state):
            """The line is the state, then keys' hints whole, F7's first, in their order."""
            line = run.line(24).strip()
            if not line.startswith(state + "   "):
                return False
            parts = line[len(state) + 3:].split("   ")
            return parts[0] == keys[0] and all(p in keys for p in parts) and \
                [keys.index(p) for p in parts] == sorted(keys.index(p) for p in parts)

        with tempfile.TemporaryDirectory() as folder:
            run = self.start_picture(2, "--record=" + os.path.join(folder, "run.gif"))
            first = run.line(24)
            self.assertTrue(shows("recording run.gif"), first)
            for send, state in [(F7, "recording run.gif, rotation stopped"),
                                (F8, "recording run.gif, rotation and drawing stopped"),
                                (F7, "recording run.gif, drawing stopped"), (F8, "recording run.gif")]:
                run.send(send)
                self.assertTrue(run.wait_until(lambda: shows(state)), run.line(24))
                # In the terminal's own colours, the line before it wholly replaced.
                self.assertTrue(all(run.cell(x, 24).bg == "default" for x in range(80)))
            self.assertEqual(run.line(24), first)
            self.assertTrue(run.picture_drawn(LAYOUT_80))
            run.send(b"x")
            self.assertEqual(run.finish(), 0)
        # Without a recording, every key's hint fits in 80 columns.
        run = self.start_picture(2)
        self.assertEqual(run.line(24).strip(), "   ".join(keys))
        run.send(F7)
        self.assertTrue(run.wait_until(lambda: shows("rotation stopped")), run.line(24))
        run.send(b"x")
        self.assertEqual(run.finish(), 0)

    def test_kitty_protocol_lock_keys(self):
        run = self.start_picture(2, kitty=True)
        self.assertIn("Num Lock: rotation", run.line(24))
        self.assertEqual(run.modes.kitty_depth, 1)
        self.freeze(run, KITTY_NUM_LOCK + b"\x1b[57360;1:3u" + KITTY_SCROLL_LOCK)
        run.send(b"\x1b[113;1:1u\x1b[113;1:3u")  # q down and up
        self.assertEqual(run.finish(), 0)
        self.assertRegex(run.after_picture(), b"\\A" + credits_pattern(2) + b"\\Z")
        self.assert_given_back(run)

    def test_esc_alone_ends_the_first_program(self):
        run = self.start_picture(1, "--lock-keys=F11,none")
        self.assertIn("F11: Num Lock (rotation)", run.line(24))
        self.assertNotIn("Scroll Lock", run.line(24))
        run.send(b"\x1b")
        self.assertEqual(run.finish(), 0)
        self.assertRegex(run.after_picture(), b"\\A" + credits_pattern(1) + b"\\Z")
        self.assert_given_back(run)

    def test_ctrl_c_is_a_key(self):
        run = self.start_picture(3)
        run.send(b"\x03")
        self.assertEqual(run.finish(), 0)
        self.assertRegex(run.after_picture(), b"\\A" + credits_pattern(3) + b"\\Z")


class WaysOut(TerminalCase):
    def test_ctrl_break_stand_in(self):
        run = self.start_picture(2)
        run.send(b"\x1c")
        self.assertEqual(run.finish(), 255 << 8)
        self.assertEqual(run.after_picture(), b"^C\n")
        self.assert_given_back(run)

    def test_signals(self):
        for number, sig in [(2, signal.SIGINT), (3, signal.SIGTERM), (4, signal.SIGHUP), (2, signal.SIGSEGV),
                            (1, signal.SIGABRT)]:
            with self.subTest(signal=sig.name):
                run = self.start_picture(number, kitty=True)
                os.kill(run.pid, sig)
                status = run.finish()
                self.assertTrue(os.WIFSIGNALED(status) or os.WEXITSTATUS(status) != 0, status)
                self.assert_given_back(run)

    def test_ctrl_z_suspends_and_fg_resumes(self):
        run = self.start_picture(2, kitty=True)
        run.send(b"\x1b[122;5u")  # Ctrl+Z, as the kitty protocol reports it
        self.assertTrue(run.wait_stopped(), "not stopped")
        run.pump(0.1)
        self.assertTrue(run.modes.normal())
        self.assertEqual(stty(run.slave_name), run.stty_before)
        run.screen.reset()
        run.continue_job()
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
        self.assertFalse(run.modes.normal())
        run.send(b"\x1b[113u")
        self.assertEqual(run.finish(), 0)
        self.assertRegex(run.after_picture(), b"\\A" + credits_pattern(2) + b"\\Z")
        self.assert_given_back(run)

    def test_too_small_or_no_colours(self):
        for env, size, words in [({}, (39, 25), b"at least 40 x 16"), ({"TERM": "dumb"}, (80, 25), b"dumb")]:
            with self.subTest(words=words):
                run = self.start(2, columns=size[0], rows=size[1], env=env)
                self.assertEqual(run.finish(), 2 << 8)
                self.assertIn(words, bytes(run.raw))
                self.assertEqual(bytes(run.raw).count(b"\n"), 1, bytes(run.raw))
                self.assertNotIn(b"\x1b", bytes(run.raw))
                self.assert_given_back(run)

    def test_terminal_is_the_default_without_a_display(self):
        run = Run(program(2))
        self.addCleanup(run.kill)
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
        run.send(b"q")
        self.assertEqual(run.finish(), 0)


class CellSizeRun(Run):
    """A run in a terminal that tells its cells' size in pixels: in the kernel's window size
    (kernel_cell), or in answer to the CSI 16 t query (reply_cell); (width, height)."""

    def __init__(self, path, *args, kernel_cell=None, reply_cell=None, **kwargs):
        self.kernel_cell = kernel_cell
        self.reply_cell = reply_cell
        self.replied = False
        super().__init__(path, *args, **kwargs)

    def resize_pty(self, columns, rows):
        width, height = self.kernel_cell or (0, 0)
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * width,
                                                                 rows * height))

    def _take(self, data):
        # Answered before the device attributes query that follows, which ends the program's wait.
        if self.reply_cell and not self.replied and b"\x1b[16t" in bytes(self.raw) + data:
            self.replied = True
            self.send(b"\x1b[6;%d;%dt" % (self.reply_cell[1], self.reply_cell[0]))
        super()._take(data)


# xterm's 6 x 13 pixel cells at 80 x 25: 69 x 24 cells keep 4:3 in pixels (64 would give 1.23).
LAYOUT_80_XTERM = (5, 0, 69, 24)
HALF_BLOCKS = (b"\xe2\x96\x80", b"\xe2\x96\x84", b"\xe2\x96\x88")


class TerminalTrips(TerminalCase):
    def test_picture_is_four_to_three_in_the_terminals_pixels(self):
        for how, cells in [("kernel", {"kernel_cell": (6, 13)}), ("reply", {"reply_cell": (6, 13)}),
                           ("both", {"kernel_cell": (6, 13), "reply_cell": (10, 20)})]:
            with self.subTest(told_by=how):
                run = CellSizeRun(program(2), "--backend=terminal", **cells)
                self.addCleanup(run.kill)
                self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80_XTERM)),
                                "\n".join(run.screen.display))
                self.assertEqual(run.cell(4, 10).bg, "default")
                self.assertEqual(run.cell(74, 10).bg, "default")
                self.assertIn("Ctrl-Break", run.line(24))
                run.send(b"q")
                self.assertEqual(run.finish(), 0)

    def test_without_utf8_the_picture_is_blanks_on_backgrounds(self):
        run = self.start(2, env={"LC_ALL": "C", "LC_CTYPE": "C", "LANG": "C"})
        # One pixel a cell, the layout as with half blocks.
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
        run.pump(0.3)
        x0, y0, width, height = LAYOUT_80
        picture = [run.cell(x, y) for y in range(y0, y0 + height) for x in range(x0, x0 + width)]
        self.assertEqual({cell.data for cell in picture}, {" "})
        self.assertGreater(len({cell.bg for cell in picture}), 8, "too few colours for the picture")
        self.assertIn("Ctrl-Break", run.line(24))
        run.send(b"q")
        self.assertEqual(run.finish(), 0)
        for glyph in HALF_BLOCKS:
            self.assertNotIn(glyph, bytes(run.raw))
        self.assert_given_back(run)

    def test_too_small_message_shows_the_size_needed_at_30_columns(self):
        run = self.start_picture(3)
        run.resize(30, 10)
        self.assertTrue(run.wait_until(lambda: any("40 x 16" in line for line in run.screen.display)),
                        "\n".join(run.screen.display))
        self.assertTrue(any("too small" in line for line in run.screen.display))
        run.send(b" ")
        self.assertEqual(run.finish(), 0)


class ClosingTextOnTheTerminal(TerminalCase):
    """The closing text after the picture, as a user's terminal shows it."""

    def test_the_text_keeps_the_users_lines_and_its_colours_stand_on_black(self):
        run = self.start_picture(2)
        run.send(b"q")
        self.assertEqual(run.finish(), 0)
        # The user's terminal had lines on it before the run: after it they are in the
        # scrollback, not erased, and the text starts at the top of the screen.
        screen = pyte.HistoryScreen(80, 25, history=200)
        stream = pyte.ByteStream(screen)
        stream.feed(b"".join(b"shell line %d\r\n" % n for n in range(30)) + b"$ velorin2")
        # pyte has no alternate screen: the main screen comes back as the terminal gives it.
        at = run.raw.rfind(b"\x1b[?1049l")
        self.assertGreaterEqual(at, 0, "the picture's screen was never left")
        stream.feed(bytes(run.raw[at:]))
        history = ["".join(line[x].data for x in sorted(line)).rstrip() for line in screen.history.top]
        for n in range(30):
            self.assertIn("shell line %d" % n, history)
        self.assertNotIn(b"\x1b[2J", bytes(run.raw[at:]), "the main screen is erased, not scrolled")
        self.assertEqual(screen.display[0].rstrip(), "Velorin 2 - by Brannoch (brannoch@velorin.example)")
        # The coloured lines carry the PC's black under them, so that bright yellow reads on a
        # light terminal too.
        row = next(y for y, line in enumerate(screen.display) if line.startswith("A happy"))
        example = next(y for y, line in enumerate(screen.display) if line.startswith("Example:"))
        # pyte names ANSI's bright yellow (93) "brown" and bright magenta (95) "magenta".
        for y, x, colour in [(row, 0, "brown"), (example, 0, "brown"), (example, 10, "magenta")]:
            cell = screen.buffer[y][x]
            self.assertEqual((cell.fg, cell.bg), (colour, "black"), (y, x))
        title = screen.buffer[0][0]
        self.assertEqual((title.fg, title.bg), ("default", "default"), "light grey on black is the terminal's own")
        self.assert_given_back(run)

    def test_no_color_leaves_the_picture_and_makes_the_text_plain(self):
        run = self.start_picture(3, env={"NO_COLOR": "1"})
        run.send(b"q")
        self.assertEqual(run.finish(), 0)
        at = run.raw.rfind(b"\x1b[?1049l")
        self.assertGreaterEqual(at, 0, "the picture's screen was never left")
        text = bytes(run.raw[at + len(b"\x1b[?1049l"):])
        self.assertNotRegex(text, rb"\x1b\[[0-9;]*m", "colour codes in the closing text")
        self.assertRegex(run.after_picture(), b"\\A" + credits_pattern(3) + b"\\Z")
        self.assert_given_back(run)


class Recording(TerminalCase):
    def test_record_leaves_a_whole_gif_alone_and_says_so_after_the_picture(self):
        if Image is None:
            self.skipTest("PIL is not installed (Debian: python3-pil)")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.gif")
            began = time.monotonic()
            run = self.start_picture(2, "--record=" + path, "--record-scale=1")
            run.pump(1.5)
            run.send(b"q")
            self.assertEqual(run.finish(), 0)
            elapsed = time.monotonic() - began
            self.assert_given_back(run)
            # The finished file alone: no temporary one beside it.
            self.assertEqual(os.listdir(folder), ["run.gif"])
            with open(path, "rb") as f:
                data = f.read()
            self.assertEqual((data[:6], data[-1:]), (b"GIF89a", b";"), "not a whole GIF file")
            frames, delays = [], []
            with Image.open(path) as image:
                for k in range(image.n_frames):
                    image.seek(k)
                    image.load()
                    frame = image.convert("RGB")
                    self.assertEqual(frame.size, (320, 200), "frame %d" % k)
                    frames.append(frame.tobytes())
                    delays.append(image.info["duration"])
        # From the picture's first frame to the end of the fade after the key, at 35 frames a
        # second by the PC's clock; a frame the terminal skipped is skipped here too, the one
        # before it shown longer.
        self.assertGreater(len(frames), 10)
        self.assertTrue(all(d >= 20 for d in delays), delays)
        self.assertGreater(sum(delays), 1500)
        self.assertLess(sum(delays), 1000 * elapsed + 100)
        self.assertLessEqual(len(frames), 35 * elapsed + 4)
        self.assertGreater(len(set(frames)), len(frames) // 2, "the picture stands still")
        # The recording's lines, like all text, wait until the picture is gone.
        recorded = b"velorin2: recording '%s' (GIF, 320 x 200, 35 frames a second)\n" \
            b"velorin2: recorded '%s': %d frames, %.2f s, " % (path.encode(), path.encode(), len(frames), sum(delays) / 1000)
        self.assertRegex(run.after_picture(),
                         b"\\A" + re.escape(recorded) + rb"(\d+ kB|\d+\.\d MB); seed \d+\n" + credits_pattern(2) + b"\\Z")


class RecordingThroughSignals(TerminalCase):
    def test_end_signals_finish_the_recording_and_end_the_run_by_the_signal(self):
        if Image is None:
            self.skipTest("PIL is not installed (Debian: python3-pil)")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "run.gif")
                run = self.start_picture(2, "--record=" + path)
                run.pump(1.0)
                os.kill(run.pid, sig)
                status = run.finish(5)
                self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig, status)
                # The finished file alone, whole: no temporary one beside it.
                self.assertEqual(os.listdir(folder), ["run.gif"])
                with Image.open(path) as image:
                    self.assertGreater(image.n_frames, 10)
                    image.seek(image.n_frames - 1)
                    image.load()
                self.assertIn(b"velorin2: recorded ", bytes(run.raw))
                self.assert_given_back(run)


class KittyTerminalRun(Run):
    """A run whose terminal speaks the kitty keyboard protocol: its query gets the reply of a
    terminal with flags 1 set, before the device attributes that end the program's wait.

    Its modes have NOFLSH: without it a Ctrl+Z that comes while the terminal is cooked makes the
    line discipline drop the output not yet read, and the output could not be counted."""

    def resize_pty(self, columns, rows):
        if not hasattr(self, "modes_before"):
            modes = termios.tcgetattr(self.master)
            modes[3] |= termios.NOFLSH
            termios.tcsetattr(self.master, termios.TCSANOW, modes)
            self.modes_before = termios.tcgetattr(self.master)
        super().resize_pty(columns, rows)

    def _take(self, data):
        if b"\x1b[?u" in data:
            self.send(b"\x1b[?1u")
        super()._take(data)


def fill_output(run):
    """Fills the pseudo-terminal's output buffer, as a terminal that stopped reading leaves it:
    from here on the program's writes block."""
    out = os.open(run.slave_name, os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        for _ in range(3):
            while True:
                try:
                    os.write(out, b"." * 4096)
                except BlockingIOError:
                    break
            time.sleep(0.1)  # whatever the program wrote meanwhile, the buffer stays full
    finally:
        os.close(out)


def wait_undrained(condition, timeout):
    """Waits for condition without reading the program's output; the seconds it took, or None."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if condition():
            return time.monotonic() - start
        time.sleep(0.005)
    return None


def settles(run, condition, timeout=0.3):
    """Whether condition comes true from what a stopped program wrote before it stopped: the
    pseudo-terminal hands its bytes on a little later, and the screen takes its time to read
    them."""
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            return False
        run.pump(0.002)
    return True


def kitty_balance(output):
    """The kitty keyboard flags pushed and popped in output: ESC [ > flags u, ESC [ < n u."""
    pushes = len(re.findall(rb"\x1b\[>[0-9]*u", output))
    pops = sum(int(n or b"1") for n in re.findall(rb"\x1b\[<([0-9]*)u", output))
    return pushes, pops


class TerminalLifeCase(TerminalCase):
    @classmethod
    def setUpClass(cls):
        # SIGQUIT's default action would leave a core file.
        resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))

    def start_kitty_picture(self, number):
        run = KittyTerminalRun(program(number), "--backend=terminal")
        self.addCleanup(run.kill)
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
        self.assertEqual(kitty_balance(bytes(run.raw)), (1, 0))
        return run

    def assert_cooked(self, run, when):
        self.assertEqual(termios.tcgetattr(run.master), run.modes_before, "the terminal is left raw " + when)


class StalledTerminal(TerminalLifeCase):
    """A terminal that stopped reading (a frozen emulator, a stalled link): nobody drains the
    pseudo-terminal, and its buffer is full."""

    def test_end_signals_end_the_run_at_once_with_the_modes_given_back(self):
        for number, sig in [(2, signal.SIGTERM), (3, signal.SIGINT), (4, signal.SIGHUP), (1, signal.SIGQUIT)]:
            with self.subTest(signal=sig.name):
                run = self.start_kitty_picture(number)
                fill_output(run)
                os.kill(run.pid, sig)
                took = wait_undrained(run.finished, 3)
                self.assertIsNotNone(took, "the program outlived %s" % sig.name)
                self.assertLess(took, 1.0)
                self.assertTrue(os.WIFSIGNALED(run.status) and os.WTERMSIG(run.status) == sig, run.status)
                self.assert_cooked(run, "after %s" % sig.name)

    def test_a_stop_gives_the_modes_back_and_fg_brings_the_picture_back(self):
        run = self.start_kitty_picture(3)
        fill_output(run)
        run.stopped = False
        os.kill(run.pid, signal.SIGTSTP)
        took = wait_undrained(lambda: run.finished() or run.stopped, 3)
        self.assertTrue(took is not None and run.stopped, "not stopped within 3 s")
        self.assert_cooked(run, "while stopped")
        run.pump(0.2)
        run.screen.reset()
        run.continue_job()
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
        run.send(b"\x1b[113u")
        self.assertEqual(run.finish(), 0)
        self.assert_given_back(run)
        pushes, pops = kitty_balance(bytes(run.raw))
        self.assertEqual(pushes, pops)


class StopsAndResumes(TerminalLifeCase):
    def test_outside_sigtstp_stops_and_fg_resumes(self):
        run = self.start_kitty_picture(2)
        os.kill(run.pid, signal.SIGTSTP)
        self.assertTrue(run.wait_stopped(), "not stopped")
        run.pump(0.1)
        self.assertTrue(run.modes.normal())
        self.assert_cooked(run, "while stopped")
        run.continue_job()
        run.screen.reset()
        self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
        run.send(b"\x1b[113u")
        self.assertEqual(run.finish(), 0)
        self.assert_given_back(run)

    def test_a_burst_of_stops_leaves_the_terminal_as_found(self):
        """Stops as fast as they come, each resumed at once; Ctrl+Z bytes that arrive while the
        terminal is given back become the line discipline's SIGTSTP, in any phase of a resume."""
        for name, stop in [("Ctrl+Z", lambda run: run.send(b"\x1a" * 4)),
                           ("SIGTSTP", lambda run: os.kill(run.pid, signal.SIGTSTP))]:
            with self.subTest(stop=name):
                run = self.start_kitty_picture(4)
                stops, raw, screen_up = 0, 0, 0
                end = time.monotonic() + 3
                while time.monotonic() < end:
                    stop(run)
                    run.pump(0.001)
                    run.stopped = False
                    self.assertFalse(run.finished(), "the program ended")
                    if run.stopped:
                        stops += 1
                        raw += termios.tcgetattr(run.master) != run.modes_before
                        screen_up += not settles(run, run.modes.normal)
                        run.continue_job()
                # Let the stops still under way come and go.
                quiet = time.monotonic()
                while time.monotonic() - quiet < 0.3:
                    run.stopped = False
                    run.pump(0.01)
                    self.assertFalse(run.finished(), "the program ended")
                    if run.stopped:
                        run.continue_job()
                        quiet = time.monotonic()
                run.screen.reset()
                self.assertTrue(run.wait_until(lambda: run.picture_drawn(LAYOUT_80)), "\n".join(run.screen.display))
                run.send(b"\x1b[113u")
                self.assertEqual(run.finish(), 0)
                self.assertGreater(stops, 50)
                self.assertEqual((raw, screen_up), (0, 0), "of %d stops: raw, picture's screen up" % stops)
                pushes, pops = kitty_balance(bytes(run.raw))
                self.assertEqual(pushes, pops)
                self.assert_given_back(run)


def main():
    take_programs(sys.argv[1:5])
    return run_tests(sys.argv[5:])


if __name__ == "__main__":
    sys.exit(main())
