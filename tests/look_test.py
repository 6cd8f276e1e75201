#!/usr/bin/env python3
"""The sharp picture's look, measured on the screen under Xvfb, for each way of drawing
(--render=surface and --render=gpu) at two window sizes: every one of the 200 rows equally tall
and every one of the 320 columns equally wide (within a quarter of a screen pixel, so that
nearest-neighbour's rows, a pixel apart, do not pass), at most one blended
screen pixel at each of their edges, the picture 4:3 and centred with black bars.

usage: look_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool or libX11 is not installed.

How the edges are found: a screen line (row or column) that shows one source line unmixed
repeats it, so runs of equal screen lines are the source lines; a single line between two runs
is their blend, and its mix gives where the edge lies within it. Source lines that are equal
in the Print Screen file count as one run of their combined size.
"""

import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import WindowCase, bars_black, poll, still, window_main  # noqa: E402

SIZES = [(960, 720), (1120, 840)]


def layout(width, height):
    """The 4:3 rectangle centred in the window."""
    if width * 3 > height * 4:
        w, h = height * 4 // 3, height
    else:
        w, h = width, width * 3 // 4
    return (width - w) // 2, (height - h) // 2, w, h


def groups(lines):
    """Sizes of the runs of equal consecutive source lines."""
    sizes = []
    for k, line in enumerate(lines):
        if k and line == lines[k - 1]:
            sizes[-1] += 1
        else:
            sizes.append(1)
    return sizes


def share_of_next(mixed, first, second):
    """How much of second is in mixed (0 to 1), from the channels where first and second differ
    most; None when mixed is not between them."""
    shares = []
    for m, a, b in zip(mixed, first, second):
        for mc, ac, bc in zip(m, a, b):
            if not min(ac, bc) - 1 <= mc <= max(ac, bc) + 1:
                return None
            if abs(bc - ac) >= 40:
                shares.append((mc - ac) / (bc - ac))
    return statistics.median(shares) if shares else 0.5


def steps(lines, source_sizes, what):
    """The source lines' sizes in screen pixels, each divided by its run's count of equal source
    lines; or a failure text."""
    runs = []
    k = 0
    while k < len(lines):
        end = k + 1
        while end < len(lines) and lines[end] == lines[k]:
            end += 1
        runs.append((k, end))
        k = end
    # Runs of one screen line are blends; each must lie between two runs of pure lines.
    pure = [r for r in runs if r[1] - r[0] > 1]
    if len(pure) != len(source_sizes):
        return "%d runs of equal screen %ss for %d source %ss" % (len(pure), what, len(source_sizes), what)
    if pure[0][0] != 0 or pure[-1][1] != len(lines):
        return "the picture's first or last screen %s is a blend" % what
    edges = [0.0]
    for (a0, a1), (b0, b1) in zip(pure, pure[1:]):
        if b0 == a1:
            edges.append(float(a1))
        elif b0 == a1 + 1:
            share = share_of_next(lines[a1], lines[a0], lines[b0])
            if share is None:
                return "screen %s %d is no blend of its neighbours" % (what, a1)
            edges.append(a1 + 1 - share)
        else:
            return "%d blended screen %ss at one edge, at %d" % (b0 - a1, what, a1)
    edges.append(float(len(lines)))
    return [(edges[k + 1] - edges[k]) / source_sizes[k] for k in range(len(source_sizes))]


def check_look(shot, source):
    """None when the screenshot shows source (rows of (r, g, b)) sharply scaled, else why not."""
    x0, y0, w, h = layout(shot.width, shot.height)
    if not bars_black(shot, x0, y0, w, h):
        return "the picture is not the centred %d x %d rectangle with black bars" % (w, h)
    rows = [shot.rows[y][x0:x0 + w] for y in range(y0, y0 + h)]
    columns = [list(c) for c in zip(*rows)]
    source_columns = [list(c) for c in zip(*source)]
    sizes = {}
    for what, lines, src, count in (("row", rows, source, 200), ("column", columns, source_columns, 320)):
        measured = steps(lines, groups(src), what)
        if isinstance(measured, str):
            return measured
        # Nearest-neighbour's lines differ by one screen pixel; sharp scaling's by a fraction of
        # its 8-bit blends' step.
        if max(measured) - min(measured) > 0.25:
            return "%ss from %.2f to %.2f screen pixels" % (what, min(measured), max(measured))
        sizes[what] = sum(measured[k] * n for k, n in enumerate(groups(src))) / count
    # 4:3 within a pixel of the picture's height.
    if abs(sizes["column"] * 320 * 3 - sizes["row"] * 200 * 4) > 4:
        return "not 4:3: %.1f x %.1f" % (sizes["column"] * 320, sizes["row"] * 200)
    return None


class LookTest(WindowCase):
    def test_sharp_rows_and_columns_in_every_way_of_drawing(self):
        for render in ("surface", "gpu"):
            with self.subTest(render=render):
                folder = self.folder()
                run = self.start(2, "--render=" + render, "--stats", "--screenshots=" + folder)
                run.picture()
                # Unpaced for a moment, the outlines fill the screen, so neighbouring rows differ.
                run.key("Num_Lock")
                time.sleep(0.5)
                run.key("Scroll_Lock")
                self.assertTrue(still(run), "the picture does not stand still")
                source = self.screenshot_file(run, folder, "velorin2-0001.png").colour_rows()
                for size in SIZES:
                    run.xdotool("windowsize", "--sync", str(run.window), str(size[0]), str(size[1]))
                    self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == size, 10))
                    shot = poll(lambda: (lambda s: s if s and (s.width, s.height) == size and
                                         bars_black(s, *layout(*size)) and still(run) else None)(
                                             run.screenshot()), 10)
                    self.assertIsNotNone(shot, "no picture at %d x %d" % size)
                    failure = check_look(run.screenshot(), source)
                    self.assertIsNone(failure, "%s at %d x %d: %s" % (render, size[0], size[1], failure))
                err = self.end_normally(run)
                stats = json.loads(err.strip().splitlines()[-1])
                self.assertEqual(stats["render"], render, err)


if __name__ == "__main__":
    sys.exit(window_main(__doc__))
