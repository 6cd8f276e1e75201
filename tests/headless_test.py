#!/usr/bin/env python3
"""The built programs run as processes in the headless backend.

Usage: headless_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 (paths; a missing one is skipped).
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (FIRST_TITLE, LATER_TITLE, PROGRAMS, RUN_TIMEOUT, credits_pattern, frames_in,  # noqa: E402
                     poll, read_png, run_program, run_tests, start_program, take_programs)


def expand(component):
    return (component << 2) | (component >> 4)


def later_design(warm):
    """The eight bands of 32 entries, entry 32 * b + i, as 8-bit colours."""
    entries = []
    for band in range(8):
        for i in range(32):
            up, down, half_up, half_down = 2 * i, 63 - 2 * i, i, 31 - i
            if warm:
                bands = [(up, 0, 0), (down, 0, 0), (up, 0, half_up), (down, 0, half_down),
                         (up, up, 0), (down, down, 0), (up, i // 2, half_up), (down, half_down // 2, half_down)]
            else:
                bands = [(0, 0, up), (0, 0, down), (half_up, 0, up), (half_down, 0, down),
                         (0, half_up, 0), (0, half_down, 0), (half_up, i // 2, up), (half_down, half_down // 2, down)]
            entries.append(tuple(expand(c) for c in bands[band]))
    return entries


def rotated(table, rotation):
    return [table[(k + rotation) % 256] for k in range(256)]


class ClosingText(unittest.TestCase):
    def assert_normal_end(self, number, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, b"\\A" + credits_pattern(number) + b"\\Z")
        self.assertEqual(result.stderr, b"")

    def test_later_programs_end_on_a_key(self):
        # The first case has no script: the ten-second default run that ends on Esc.
        cases = [(2, [], []), (2, [":)"], ["--script=20 key a"]), (3, [], ["--script=20 key a"]),
                 (3, [":)"], ["--script=20 key Enter"]), (4, [], ["--script=20 key Space"]),
                 (4, [":)"], ["--script=1 key z"])]
        for number, arguments, options in cases:
            with self.subTest(number=number, arguments=arguments):
                self.assert_normal_end(number, run_program(number, "--seed=1", *options, *arguments))

    def test_first_program_ends_on_esc(self):
        self.assert_normal_end(1, run_program(1, "--seed=1"))
        self.assert_normal_end(1, run_program(1, "--seed=1", "--script=10 key Enter; 20 key Space; 30 key Esc"))

    def test_extended_keys_and_ctrl_c_end_a_later_program(self):
        for key in ["Up", "F1", "Delete", "Ctrl+C", "Alt+D"]:
            with self.subTest(key=key):
                self.assert_normal_end(2, run_program(2, "--seed=1", "--script=30 key " + key))

    def test_unpaced_runs_still_reach_later_events(self):
        # With Num Lock on nothing waits for the retrace; BIOS polls must move the clock on.
        for number in [1, 2]:
            with self.subTest(number=number):
                self.assert_normal_end(number, run_program(number, "--seed=1", "--script=70 num-lock; 140 key Esc"))
        self.assert_normal_end(3, run_program(3, "--seed=1", "--script=5 num-lock; 5 scroll-lock; 300 key Esc"))

    def test_ctrl_break_ends_without_shut_down(self):
        for number in [1, 2, 3, 4]:
            with self.subTest(number=number):
                result = run_program(number, "--seed=1", "--script=30 ctrl-break; 40 key Esc")
                self.assertEqual(result.returncode, 255)
                self.assertEqual(result.stdout, b"^C\n")
                self.assertEqual(result.stderr, b"")


    def test_ctrl_break_during_the_fade_out_is_noticed_at_the_title_line(self):
        # As on the PC: the fade goes on, the first console write writes the title, then "^C".
        for number in [1, 2]:
            with self.subTest(number=number):
                result = run_program(number, "--seed=1", "--script=10 key Esc; 20 ctrl-break")
                self.assertEqual(result.returncode, 255)
                title = FIRST_TITLE if number == 1 else LATER_TITLE % number
                self.assertRegex(result.stdout, b"\\A" + title + b"\\^C\n\\Z")


class BadOptions(unittest.TestCase):
    def test_bad_options_exit_2_with_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            a_file = os.path.join(folder, "file")
            open(a_file, "w").close()
            cases = [
                (["--bogus"], b"--bogus"),
                (["--seed=x"], b"--seed"),
                (["--backend=foo"], b"foo"),
                (["--script=10 key a; 20 foo"], b"line 1: unknown action 'foo'"),
                (["--script=10 key a\n20 key Foo"], b"line 2: unknown key 'Foo'"),
                (["--script=x key a"], b"'x' is not a frame number"),
                (["--script-file=" + os.path.join(folder, "none.txt")], b"none.txt"),
                (["--script-file=" + folder], folder.encode()),
                (["--capture=" + os.path.join(folder, "no", "such")], b"capture folder"),
                (["--capture=" + a_file], b"capture folder"),
                (["--script=5 capture"], b"--capture=FOLDER"),
                (["--capture-every=5"], b"--capture=FOLDER"),
                (["--seed=1", "--seed=2"], b"option --seed is given twice"),
                (["--script=10 key a", "--script=20 key b"], b"option --script is given twice"),
                (["--backend=headless", "--backend=headless"], b"option --backend is given twice"),
                (["--stats", "--stats"], b"option --stats is given twice"),
            ]
            for options, mention in cases:
                with self.subTest(options=options):
                    result = run_program(2, *options)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, b"")
                    self.assertTrue(result.stderr.startswith(b"velorin2: "), result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                    self.assertTrue(result.stderr.endswith(b"\n"), result.stderr)
                    self.assertIn(mention, result.stderr)
            self.assertFalse(os.path.exists(os.path.join(folder, "no")))

    def test_script_file_is_read(self):
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "script.txt")
            with open(script, "w") as f:
                f.write("# Num Lock on, then a key\n10 num-lock\n\n20 key Esc  # ends\n")
            result = run_program(2, "--seed=1", "--script-file=" + script)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertRegex(result.stdout, b"\\A" + credits_pattern(2) + b"\\Z")
            with open(script, "w") as f:
                f.write("10 num-lock\n20 key\n")
            result = run_program(2, "--script-file=" + script)
            self.assertEqual(result.returncode, 2)
            self.assertIn(b"line 2: key needs a key name", result.stderr)


class EveryRunEnds(unittest.TestCase):
    def test_a_script_that_ends_no_program_gets_the_default_ending(self):
        # Esc 700 frames after the last event, or at frame 700: a headless run always ends.
        cases = [(2, ""), (2, "# only a comment\n"), (2, ";"), (2, "1 num-lock"), (3, "5 scroll-lock\n"),
                 (1, "30 key a"), (1, "10 key Enter; 20 key Alt+X"),
                 # A Pause hold consumes the key after it, the Esc too: then the Esc ended nothing.
                 (2, "70 pause; 140 key Esc"), (1, "70 pause; 80 num-lock; 140 key Esc")]
        with tempfile.TemporaryDirectory() as folder:
            for number, text in cases:
                with self.subTest(number=number, text=text):
                    script = os.path.join(folder, "script.txt")
                    with open(script, "w") as f:
                        f.write(text)
                    result = run_program(number, "--seed=1", "--script-file=" + script)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertRegex(result.stdout, b"\\A" + credits_pattern(number) + b"\\Z")
            with self.subTest("the ending comes after the last event"):
                captures = os.path.join(folder, "frames")
                result = run_program(1, "--seed=1", "--capture=" + captures, "--script=1000 capture")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(frames_in(captures), ["frame-001000.png"])


class OutsideInput(unittest.TestCase):
    def assert_refused(self, result, mention):
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr[:300])
        self.assertIn(mention, result.stderr)

    def test_script_files_are_read_up_to_four_megabytes(self):
        limit = 4 * 1024 * 1024
        with tempfile.TemporaryDirectory() as folder:
            self.assert_refused(run_program(2, "--script-file=/dev/zero"), b"longer than 4 MB")
            script = os.path.join(folder, "long.txt")
            for size, refused in [(limit, False), (limit + 1, True)]:
                with self.subTest(size=size):
                    with open(script, "wb") as f:
                        f.write(b"10 key a\n" + b"#" * (size - 10) + b"\n")
                    result = run_program(2, "--script-file=" + script)
                    if refused:
                        self.assert_refused(result, b"longer than 4 MB")
                    else:
                        self.assertEqual(result.returncode, 0, result.stderr)
            with self.subTest("a pipe"):
                fifo = os.path.join(folder, "fifo")
                os.mkfifo(fifo)
                path = PROGRAMS.get(2)
                process = subprocess.Popen([path, "--script-file=" + fifo], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                with open(fifo, "wb") as f:
                    f.write(b"10 key a\n")
                out, err = process.communicate(timeout=RUN_TIMEOUT)
                self.assertEqual(process.returncode, 0, err)
                self.assertRegex(out, b"\\A" + credits_pattern(2) + b"\\Z")

    def test_messages_quote_a_short_excerpt_once_with_control_bytes_escaped(self):
        long_word = b"\x1b[2J\x1b[31m\x07" + b"A" * 1_000_000
        # An argument is at most 128 kB long.
        long_argument = long_word[:100_000]
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "script.txt")
            with open(script, "wb") as f:
                f.write(b"10 key " + long_word + b"\n")
            cases = [(["--script-file=" + script], b"unknown key '\\x1b[2J\\x1b[31m\\x07AAA"),
                     ([b"--script=10 " + long_argument], b"unknown action '\\x1b[2J"),
                     ([b"--script=" + long_argument + b" key a"], b"is not a frame number"),
                     ([b"--script=" + b"9" * 100_000 + b" key a"], b"is beyond the last frame"),
                     ([b"--backend=\x1b]0;title\x07"], b"unknown backend '\\x1b]0;title\\x07'"),
                     ([b"--bogus\x9b31m"], b"unknown option '--bogus\\x9b31m'"),
                     ([b"--seed=\xc2\x9b1m"], b"'\\xc2\\x9b1m'")]
            for options, mention in cases:
                with self.subTest(mention=mention):
                    result = run_program(2, *options)
                    self.assert_refused(result, mention)
                    self.assertLess(len(result.stderr), 1000, result.stderr[:1000])
                    self.assertFalse(any(c < 0x20 and c != 0x0A or c == 0x7F for c in result.stderr),
                                     result.stderr)
                    self.assertNotIn(b"\x9b", result.stderr)


class Outputs(unittest.TestCase):
    def test_a_reader_that_went_away_gives_exit_code_0(self):
        # The pipe's reading end is closed before the program writes: every write fails.
        for number in [1, 2]:
            with self.subTest(number=number):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    result = run_program(number, "--seed=1", stdout=write_end)
                finally:
                    os.close(write_end)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
        with self.subTest("a full disk"), open("/dev/full", "wb") as full:
            result = run_program(2, "--seed=1", stdout=full)
            self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_help_and_version_that_cannot_be_written_fail(self):
        for option in ["--help", "--version"]:
            for name, output in [("full disk", "/dev/full"), ("closed", None)]:
                with self.subTest(option=option, output=name):
                    if output:
                        with open(output, "wb") as f:
                            result = run_program(2, option, stdout=f)
                    else:
                        result = run_program(2, option, stdout=None, pass_fds=(), preexec_fn=lambda: os.close(1))
                    self.assertEqual(result.returncode, 1)
                    self.assertTrue(result.stderr.startswith(b"velorin2: cannot write to standard output: "),
                                    result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1)

    def test_closed_standard_files_become_dev_null(self):
        # Nothing the program opens (a script file, a capture) takes the number of a closed
        # standard file and receives its text.
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "script.txt")
            with open(script, "w") as f:
                f.write("5 capture; 10 key a\n")
            def close_all():
                for descriptor in (0, 1, 2):
                    os.close(descriptor)
            result = run_program(2, "--seed=1", "--script-file=" + script, "--capture=" + folder, "--stats",
                                 stdin=None, stdout=None, stderr=None, preexec_fn=close_all)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(read_png(os.path.join(folder, "frame-000005.png"))["header"][:2], (320, 200))
            with open(script) as f:
                self.assertEqual(f.read(), "5 capture; 10 key a\n")

    def test_a_symlink_or_file_in_the_folder_is_never_written_through(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as elsewhere:
            victim = os.path.join(elsewhere, "victim")
            with open(victim, "wb") as f:
                f.write(b"precious")
            os.symlink(victim, os.path.join(folder, "frame-000010.png.tmp"))
            os.symlink(victim, os.path.join(folder, "frame-000030.png"))
            with open(os.path.join(folder, "frame-000020.png"), "wb") as f:
                f.write(b"mine")
            result = run_program(2, "--seed=1", "--capture=" + folder,
                                 "--script=10 capture; 20 capture; 30 capture; 40 key a")
            self.assertEqual(result.returncode, 0)
            with open(victim, "rb") as f:
                self.assertEqual(f.read(), b"precious")
            with open(os.path.join(folder, "frame-000020.png"), "rb") as f:
                self.assertEqual(f.read(), b"mine")
            self.assertEqual(read_png(os.path.join(folder, "frame-000010.png"))["header"][:2], (320, 200))
            self.assertTrue(os.path.islink(os.path.join(folder, "frame-000030.png")))
            lines = result.stderr.decode().splitlines()
            self.assertEqual(len(lines), 2, lines)
            self.assertIn("frame-000020.png is already there", lines[0])
            self.assertIn("frame-000030.png is already there", lines[1])
            self.assertEqual(sorted(os.listdir(folder)), ["frame-000010.png", "frame-000010.png.tmp",
                                                          "frame-000020.png", "frame-000030.png"])


class Captures(unittest.TestCase):
    def assert_indexed_png(self, png):
        # No time, text or other chunks that could differ between runs.
        kinds = png["kinds"]
        self.assertEqual(kinds[:2] + kinds[-1:], [b"IHDR", b"PLTE", b"IEND"])
        self.assertEqual(set(kinds[2:-1]), {b"IDAT"})
        self.assertEqual(png["header"], (320, 200, 8, 3, 0, 0, 0))
        self.assertEqual(len(png["palette_bytes"]), 768)
        self.assertEqual(png["raw_length"], 200 * 321)
        self.assertEqual(len(png["pixels"]), 64000)

    def test_frames_show_the_design_rotated_and_the_outlines(self):
        # The start-up loads rotation 0 at the first retrace, frame 1; from then on each pass
        # loads the next rotation at the next retrace and draws one outline, so frame f shows
        # rotation f - 1 over f - 1 outlines.
        for arguments, warm in [([], False), ([":)"], True), ([" :) "], True)]:
            with self.subTest(warm=warm), tempfile.TemporaryDirectory() as folder:
                captures = os.path.join(folder, "frames")
                result = run_program(2, "--seed=3", "--capture=" + captures,
                                     "--script=1 capture; 2 capture; 40 capture; 300 capture; 301 key a", *arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(frames_in(captures), ["frame-%06d.png" % f for f in [1, 2, 40, 300]])
                design = later_design(warm)
                pngs = {f: read_png(os.path.join(captures, "frame-%06d.png" % f)) for f in [1, 2, 40, 300]}
                for frame, png in pngs.items():
                    self.assert_indexed_png(png)
                    self.assertEqual(png["palette"], rotated(design, (frame - 1) % 256), "frame %d" % frame)
                self.assertEqual(pngs[1]["pixels"], bytes(64000))
                # velorin2's counter starts at 0, so the first outline adds 1.
                pixels = pngs[2]["pixels"]
                lit = [(i % 320, i // 320) for i, value in enumerate(pixels) if value]
                self.assertEqual({pixels[x + 320 * y] for x, y in lit}, {1})
                x1, x2 = min(x for x, _ in lit), max(x for x, _ in lit)
                y1, y2 = min(y for _, y in lit), max(y for _, y in lit)
                self.assertEqual((x1 + x2, y1 + y2), (319, 199))
                outline = {(x, y) for x in range(x1, x2 + 1) for y in (y1, y2)} | \
                          {(x, y) for y in range(y1, y2 + 1) for x in (x1, x2)}
                self.assertEqual(set(lit), outline)

    def test_same_seed_and_script_give_the_same_bytes(self):
        script = "--script=10 capture; 45 capture; 60 key a"
        with tempfile.TemporaryDirectory() as folder:
            runs = []
            for name, seed in [("a", 7), ("b", 7), ("c", 8)]:
                captures = os.path.join(folder, name)
                result = run_program(4, "--seed=%d" % seed, "--capture=" + captures, "--capture-every=20", script)
                self.assertEqual(result.returncode, 0, result.stderr)
                files = {}
                for file_name in frames_in(captures):
                    with open(os.path.join(captures, file_name), "rb") as f:
                        files[file_name] = f.read()
                runs.append(files)
            first, again, other_seed = runs
            self.assertEqual(first, again)
            frames = sorted(int(re.fullmatch(r"frame-(\d{6})\.png", name).group(1)) for name in first)
            # Every 20th frame until the fade-out after frame 60 has brought back the text mode.
            self.assertEqual(frames[:5], [10, 20, 40, 45, 60])
            self.assertTrue(all(f % 20 == 0 for f in frames[5:]), frames)
            self.assertLess(frames[-1], 140)
            self.assertEqual(first["frame-000010.png"][:8], b"\x89PNG\r\n\x1a\n")
            self.assertNotEqual(first["frame-000045.png"], other_seed["frame-000045.png"])

    def test_lock_keys_stop_rotation_and_drawing(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run_program(3, "--seed=5", "--capture=" + folder,
                                 "--script=10 num-lock; 20 capture; 30 capture; 40 num-lock; 40 scroll-lock;"
                                 " 50 capture; 60 capture; 70 key a")
            self.assertEqual(result.returncode, 0, result.stderr)
            png = {f: read_png(os.path.join(folder, "frame-%06d.png" % f)) for f in [20, 30, 50, 60]}
            self.assertEqual(png[20]["palette"], png[30]["palette"])
            self.assertNotEqual(png[20]["pixels"], png[30]["pixels"])
            self.assertNotEqual(png[50]["palette"], png[60]["palette"])
            self.assertEqual(png[50]["pixels"], png[60]["pixels"])
            self.assertEqual(sorted(png[50]["palette"]), sorted(later_design(False)))

    def test_a_failed_capture_is_reported_and_the_run_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            # A folder where the file should go: the rename onto it fails.
            os.mkdir(os.path.join(folder, "frame-000010.png"))
            result = run_program(2, "--seed=1", "--capture=" + folder, "--script=10 capture; 20 capture; 30 key a")
            self.assertEqual(result.returncode, 0)
            self.assertRegex(result.stdout, b"\\A" + credits_pattern(2) + b"\\Z")
            self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
            self.assertIn(b"frame-000010.png", result.stderr)
            self.assertEqual(frames_in(folder), ["frame-000010.png", "frame-000020.png"])
            self.assertTrue(os.path.isdir(os.path.join(folder, "frame-000010.png")))


class FirstMinutes(unittest.TestCase):
    """What a newcomer meets: no silent black picture, no silent empty folder, the help's lists."""

    def test_a_command_line_that_selects_no_design_is_one_line_and_the_run_goes_on(self):
        # (program, arguments, what the line names, the double-dash hint or None)
        cases = [
            (2, ["warm"], b"'warm'", None),
            (3, ["-fullscreen"], b"'-fullscreen'", b"--fullscreen"),
            (4, ["-h"], b"'-h'", b"--help"),
            (2, ["-seed=4"], b"'-seed=4'", b"--seed=4"),
            (2, [":)", "x"], b"':) x'", None),
            (2, ["--", "--fullscreen"], b"'--fullscreen'", None),
        ]
        for number, arguments, named, hint in cases:
            with self.subTest(arguments=arguments):
                result = run_program(number, "--seed=1", "--script=5 key a", *arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, b"\\A" + credits_pattern(number) + b"\\Z")
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                line = result.stderr
                self.assertTrue(line.startswith(b"velorin%d: " % number), line)
                self.assertIn(named + b" select", line)
                self.assertIn(b"velorin%d ':)'" % number, line)
                self.assertIn(b"--help", line)
                if hint:
                    self.assertIn(b"written '" + hint + b"';", line)
                else:
                    self.assertNotIn(b"written", line)

    def test_known_command_lines_and_velorin1_say_nothing_but_a_hint(self):
        for number, arguments in [(2, []), (2, [":)"]), (3, [" :) "]), (4, [""]), (1, ["anything"])]:
            with self.subTest(number=number, arguments=arguments):
                result = run_program(number, "--seed=1", "--script=5 key Esc", *arguments)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
        result = run_program(1, "--seed=1", "--script=5 key Esc", "-fullscreen")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b"velorin1 ignores its arguments; the platform option is written '--fullscreen'", result.stderr)

    def test_the_picture_of_an_unknown_command_line_stays_black(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run_program(2, "--seed=1", "--capture=" + folder, "--script=50 capture; 51 key a", "warm")
            self.assertEqual(result.returncode, 0)
            png = read_png(os.path.join(folder, "frame-000050.png"))
            self.assertEqual(set(png["palette"]), {(0, 0, 0)})

    def test_capture_alone_writes_every_displayed_frame(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run_program(3, "--seed=1", "--capture=" + folder, "--script=40 key a")
            self.assertEqual(result.returncode, 0, result.stderr)
            frames = [int(re.fullmatch(r"frame-(\d{6})\.png", name).group(1)) for name in frames_in(folder)]
            # From the first frame of mode 13h to the end of the fade-out after frame 40.
            self.assertEqual(frames, list(range(1, frames[-1] + 1)))
            self.assertGreater(frames[-1], 40)

    def test_help_lists_the_window_keys_and_the_exit_codes(self):
        result = run_program(2, "--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        text = result.stdout.decode()
        self.assertIn("Usage: velorin2 [platform options] [':)']\n", text)
        self.assertIn("The argument ':)' selects", text)
        for key in ["Alt+Enter", "Print Screen", "the keys of --lock-keys", "Pause", "Ctrl+Pause"]:
            self.assertRegex(text, r"\n  %s +\S" % re.escape(key))
        for code in ["0", "2", "255"]:
            self.assertRegex(text, r"\nExit codes:\n(  .*\n)*  %s +\S" % code)
        self.assertNotIn(" :) ", text)

    def test_no_display_says_how_to_see_frames(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        path = PROGRAMS.get(2)
        if not path or not os.path.exists(path):
            raise unittest.SkipTest("velorin2 is not built")
        result = subprocess.run([path, "--seed=1"], env=env, capture_output=True, timeout=RUN_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b"headless", result.stderr)
        self.assertIn(b"--capture=FOLDER", result.stderr)


class Signals(unittest.TestCase):
    ENDING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def start(self, *args, ignored=()):
        """velorin2 with the ending signals at their default action but those ignored."""
        def dispositions():
            for number in self.ENDING:
                signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
        run = start_program(2, "--seed=1", *args, preexec_fn=dispositions)
        self.addCleanup(run.stderr.close)
        self.addCleanup(run.stdout.close)
        self.addCleanup(lambda: run.poll() is None and run.kill())
        return run

    def test_signals_end_the_run_by_the_signal_with_every_capture_whole(self):
        for number in self.ENDING:
            with self.subTest(signal.Signals(number).name), tempfile.TemporaryDirectory() as folder:
                run = self.start("--capture=" + folder, "--script=30000 key Esc")
                self.assertTrue(poll(lambda: len(os.listdir(folder)) >= 20, 10))
                run.send_signal(number)
                out, err = run.communicate(timeout=RUN_TIMEOUT)
                self.assertEqual(run.returncode, -number, err)
                self.assertEqual((out, err), (b"", b""))
                names = frames_in(folder)
                self.assertEqual([n for n in names if not re.fullmatch(r"frame-\d{6}\.png", n)], [])
                self.assertEqual(read_png(os.path.join(folder, names[-1]))["header"][:2], (320, 200))

    def test_a_signal_ends_a_run_that_is_stuck_before_it_starts(self):
        # A script file that is a pipe nobody writes: the run never gets to its first frame.
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "script")
            os.mkfifo(fifo)
            run = self.start("--script-file=" + fifo)
            time.sleep(0.2)
            started = time.monotonic()
            run.send_signal(signal.SIGTERM)
            out, err = run.communicate(timeout=RUN_TIMEOUT)
            self.assertEqual(run.returncode, -signal.SIGTERM, err)
            self.assertLess(time.monotonic() - started, 10)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        with tempfile.TemporaryDirectory() as folder:
            run = self.start("--capture=" + folder, "--script=1500 key Esc", ignored=(signal.SIGHUP,))
            self.assertTrue(poll(lambda: len(os.listdir(folder)) >= 5, 10))
            run.send_signal(signal.SIGHUP)
            out, err = run.communicate(timeout=RUN_TIMEOUT)
            self.assertEqual(run.returncode, 0, err)
            self.assertRegex(out, b"\\A" + credits_pattern(2) + b"\\Z")


class Pause(unittest.TestCase):
    def test_pause_holds_the_picture_until_a_key_that_is_consumed(self):
        # velorin2 rotates by one per frame: frame f shows rotation f - 1 while it runs. Pause at
        # the start of frame 10 comes while the pass waits for that frame's retrace; the load
        # that follows the wait is done, and the pass holds at its next BIOS read, so frames 10
        # to 39 show rotation 9. The key at frame 40 ends the hold and is consumed; from then on
        # the rotation runs again, thirty behind, until the key at frame 60.
        with tempfile.TemporaryDirectory() as folder:
            result = run_program(2, "--seed=2", "--capture=" + folder,
                                 "--script=5 capture; 10 pause; 12 capture; 20 capture; 39 capture; 40 key a;"
                                 " 45 capture; 55 capture; 60 key b")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertRegex(result.stdout, b"\\A" + credits_pattern(2) + b"\\Z")
            pngs = {f: read_png(os.path.join(folder, "frame-%06d.png" % f)) for f in [5, 12, 20, 39, 45, 55]}
            design = later_design(False)
            model = {5: 4, 12: 9, 20: 9, 39: 9, 45: 45 - 31, 55: 55 - 31}
            for frame, png in pngs.items():
                self.assertEqual(png["palette"], rotated(design, model[frame]), "frame %d" % frame)
            for frame in [20, 39]:
                self.assertEqual(pngs[frame]["pixels"], pngs[12]["pixels"], "frame %d" % frame)
            self.assertNotEqual(pngs[45]["pixels"], pngs[39]["pixels"])


def gif_width(path):
    """The logical screen width of a GIF file."""
    with open(path, "rb") as f:
        head = f.read(8)
    return head[6] | head[7] << 8


class SettingsFile(unittest.TestCase):
    """The settings file in $XDG_CONFIG_HOME/velorin/velorin.conf, as the programs read it."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velorin-config-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.home])
        os.mkdir(os.path.join(self.home, "velorin"))
        self.path = os.path.join(self.home, "velorin", "velorin.conf")

    def run_with(self, text, *args, number=2, env=None):
        """velorin<number> with text (None: no file) as its settings file."""
        if text is not None:
            with open(self.path, "wb") as f:
                f.write(text.encode() if isinstance(text, str) else text)
        environment = dict(os.environ, XDG_CONFIG_HOME=self.home, **(env or {}))
        return run_program(number, *args, env=environment)

    def assert_one_line(self, result, code, *mentions):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertTrue(result.stderr.startswith(b"velorin2: "), result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        for mention in mentions:
            self.assertIn(mention, result.stderr)

    def test_bad_files_exit_2_with_one_line_naming_the_file_and_line(self):
        here = b"velorin2: settings file '" + self.path.encode() + b"': "
        no_display = {"DISPLAY": "", "WAYLAND_DISPLAY": ""}
        cases = [
            ("scal = sharp\n", [], here + b"line 1: unknown setting 'scal' (the settings are cpu-speed, "),
            ("# ok\nscale = sharp\n\nfullscreen = yes\n", [], here + b"line 4: fullscreen is true or false, not 'yes'"),
            ("[velorin9]\n", [], here + b"line 1: no program is called 'velorin9'"),
            ("seed = 3\n", [], here + b"line 1: --seed is for one run: give it on the command line"),
            ("scale = sharp\nscale = nearest\n", [], here + b"line 2: scale is given twice in one section"),
            ("[velorin4]\nrecord-format = png\n", [], here + b"line 2: unknown recording format 'png'"),
            ("scale sharp\n", [], here + b"line 1: 'scale sharp' is no setting: write key = value"),
            (b"scale = sh\x1barp\n", [], here + b"line 1: a control character in 'scale = sh\\x1barp'"),
            # Key names are judged by the backend that runs, and still name their line.
            ("scale = sharp\nlock-keys = Menu\n", ["--backend=terminal"],
             here + b"line 2: --lock-keys: the terminal knows no key 'Menu'"),
            ("[velorin2]\nscreenshot-key = Ctrl\n", ["--backend=window"],
             here + b"line 2: --screenshot-key: 'Ctrl' cannot be the window's key"),
            ("record-key = F9\n", ["--backend=window", "--screenshot-key=F9"],
             here + b"line 1: --record-key: 'F9' is the key of --screenshot-key ('F9') already"),
        ]
        for text, args, message in cases:
            with self.subTest(text=text, args=args):
                result = self.run_with(text, *args, env=no_display)
                self.assert_one_line(result, 2, message)

    def test_a_named_file_must_be_read_and_a_default_one_may_be_missing(self):
        folder = self.home
        odd = os.path.join(folder, "bad\nname.conf")
        cases = [
            (["--config=" + os.path.join(folder, "none.conf")], b"cannot read the settings file '" +
             os.path.join(folder, "none.conf").encode() + b"': No such file or directory"),
            (["--config=" + folder], b"it is a folder"),
            (["--config=/dev/zero"], b"it is longer than 1 MB"),
            # Outside text is quoted as messages quote it: the line stays one line.
            (["--config=" + odd], b"bad\\nname.conf"),
            (["--config=a", "--no-config"], b"give either --config or --no-config, not both"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_one_line(self.run_with(None, "--seed=1", *args), 2, message)
        # No file at all, an empty one, and a bad one that --no-config or --help pass over.
        for text, args in [(None, []), ("", []), ("bogus\n", ["--no-config"])]:
            with self.subTest(text=text, args=args):
                result = self.run_with(text, "--seed=1", *args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertRegex(result.stdout, b"\\A" + credits_pattern(2) + b"\\Z")
        help_text = self.run_with("bogus\n", "--help")
        self.assertEqual((help_text.returncode, help_text.stderr), (0, b""))
        # A default file that is there but cannot be read is a warning, and the run goes on.
        os.remove(self.path)
        os.mkdir(self.path)
        result = self.run_with(None, "--seed=1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"velorin2: cannot read the settings file '" + self.path.encode() +
                         b"': it is a folder; the run goes on without it\n")
        # Without XDG_CONFIG_HOME the file is HOME's.
        os.rmdir(self.path)
        os.makedirs(os.path.join(self.home, ".config", "velorin"))
        with open(os.path.join(self.home, ".config", "velorin", "velorin.conf"), "w") as f:
            f.write("bogus\n")
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        result = run_program(2, "--seed=1", env=dict(env, HOME=self.home))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"/.config/velorin/velorin.conf': line 1: 'bogus' is no setting", result.stderr)

    def test_settings_apply_under_the_command_line_and_every_backend_runs_with_them(self):
        # The window's and the terminal's settings do not keep a headless run from starting.
        text = ("# every program\n"
                "scale = nearest\nfullscreen = true\nlock-keys = F7,F8\nscreenshots = ~/shots\n"
                "record-scale = 2\n"
                "[velorin3]\nrecord-scale = 4\n")
        # Without a file the recordings are 4:3, 640 x 480; a size on the command line wins over the file's scale.
        cases = [(2, [], 640), (2, ["--record-scale=3"], 960), (3, [], 1280), (4, ["--no-config"], 640),
                 (3, ["--record-size=800x600"], 800)]
        for number, args, width in cases:
            with self.subTest(number=number, args=args):
                gif = os.path.join(self.home, "run%d-%d.gif" % (number, len(args)))
                result = self.run_with(text, "--seed=1", "--script=10 key Esc", "--record=" + gif, *args,
                                       number=number)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(gif_width(gif), width)
        # Nothing ever writes the file.
        with open(self.path) as f:
            self.assertEqual(f.read(), text)

    def test_print_config_writes_the_settings_in_use_as_a_file_that_reads_back_the_same(self):
        text = "scale = nearest\nscreenshots = ~/shots\n[velorin2]\nrecord-format = webp\n[velorin3]\nrender = gpu\n"
        result = self.run_with(text, "--backend=window", "--print-config", "--lock-keys=F11", env={"HOME": "/home/ann"})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        printed = result.stdout.decode()
        for line in ["scale = nearest", "screenshots = /home/ann/shots", "record-format = webp", "lock-keys = F11,none",
                     "# render = surface|gpu", "fullscreen = false", "fullscreen-key = Alt+Enter", "cpu-speed = max"]:
            self.assertIn("\n" + line + "\n", printed)
        self.assertIn("'" + self.path + "'", printed)
        for line in printed.splitlines():
            self.assertTrue(line == "" or line.startswith("#") or " = " in line, line)
        copy = os.path.join(self.home, "copy.conf")
        with open(copy, "w") as f:
            f.write(printed)
        again = self.run_with(None, "--backend=window", "--print-config", "--config=" + copy)
        self.assertEqual((again.returncode, again.stderr), (0, b""))
        self.assertEqual(again.stdout.decode().split("\n\n", 1)[1], printed.split("\n\n", 1)[1])
        with open(self.path) as f:
            self.assertEqual(f.read(), text)


def main():
    take_programs(sys.argv[1:5])
    return run_tests(sys.argv[5:])


if __name__ == "__main__":
    sys.exit(main())
