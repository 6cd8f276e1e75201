#!/usr/bin/env python3
"""The sharp picture's look, measured on the screen under Xvfb, for each way of drawing
(--render=surface and --render=gpu) at two window sizes: every one of the 200 rows equally tall
and every one of the 320 columns equally wide (within a quarter of a screen pixel, so that
nearest-neighbour's rows, a pixel apart, do not pass), at most one blended
screen pixel at each of their edges, the picture 4:3 and centred with black bars.

The CRT look (--look=crt), the same way, where a PC row is two screen rows: the scan lines'
period is two screen rows, the second darker than the first by GAP_TO_LIT (give or take
RATIO_SLACK) wherever the first is not clipped, and a colour's average over a cell (a PC row's
two lines across CELL_COLUMNS columns) stays within CELL_DISTANCE of the sharp picture's,
CELL_DISTANCE_MEAN over the whole picture.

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

# The CRT look, as the scaler states it (picture_scaler.h): the gap's light against the lit
# line's, and how far a cell's average may be from the sharp picture's, in 8-bit steps.
GAP_TO_LIT = 0.85 / 1.15
RATIO_SLACK = 0.04
CELL_COLUMNS = 16
CELL_DISTANCE = 24
CELL_DISTANCE_MEAN = 4
# A window whose picture is 400 rows: two screen rows a PC row.
CRT_WINDOW = (640, 400)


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


def check_crt(shot, source):
    """None when the screenshot shows source (rows of (r, g, b)) in the CRT look at two screen
    rows a PC row, else why not."""
    x0, y0, w, h = layout(shot.width, shot.height)
    if h != 400 or not bars_black(shot, x0, y0, w, h):
        return "the picture is not the centred %d x %d rectangle with black bars" % (w, h)
    rows = [shot.rows[y][x0:x0 + w] for y in range(y0, y0 + h)]
    ratios = []
    for k in range(200):
        lit, gap = rows[2 * k], rows[2 * k + 1]
        for x in range(w):
            for channel in range(3):
                a, b = lit[x][channel], gap[x][channel]
                if 60 <= a < 250:
                    ratios.append(b / a)
                elif a == 0 and b != 0:
                    return "row %d column %d: a gap lit where its line is dark" % (k, x)
    if not ratios:
        return "no channel to measure"
    ratio = statistics.median(ratios)
    if abs(ratio - GAP_TO_LIT) > RATIO_SLACK:
        return "the gap is %.3f of the lit line, not %.3f" % (ratio, GAP_TO_LIT)
    outliers = sum(1 for r in ratios if abs(r - GAP_TO_LIT) > 2 * RATIO_SLACK)
    if outliers > len(ratios) // 100:
        return "%d of %d channels have another gap" % (outliers, len(ratios))
    # The cells: a PC row's two lines across CELL_COLUMNS source columns, the screen columns that
    # lie wholly within them.
    distances = []
    for k in range(200):
        for c in range(0, 320, CELL_COLUMNS):
            first, last = -(-c * w // 320), (c + CELL_COLUMNS) * w // 320
            shown = [p for y in (2 * k, 2 * k + 1) for p in rows[y][first:last]]
            expected = source[k][c:c + CELL_COLUMNS]
            for channel in range(3):
                mean = sum(p[channel] for p in shown) / len(shown)
                want = sum(p[channel] for p in expected) / len(expected)
                distances.append(abs(mean - want))
    if max(distances) > CELL_DISTANCE:
        return "a cell's average is %.1f from the sharp picture's" % max(distances)
    if statistics.mean(distances) > CELL_DISTANCE_MEAN:
        return "the cells' averages are %.1f from the sharp picture's" % statistics.mean(distances)
    return None


class CrtLookTest(WindowCase):
    def test_scan_lines_and_the_mask_in_every_way_of_drawing(self):
        for render in ("surface", "gpu"):
            with self.subTest(render=render):
                folder = self.folder()
                run = self.start(2, "--look=crt", "--render=" + render, "--stats", "--screenshots=" + folder)
                run.picture()
                run.key("Num_Lock")
                time.sleep(0.5)
                run.key("Scroll_Lock")
                self.assertTrue(still(run), "the picture does not stand still")
                # The screenshot stays the frame, exact: 320 x 200 indices.
                png = self.screenshot_file(run, folder, "velorin2-0001.png")
                self.assertEqual((png.width, png.height, png.depth), (320, 200, 8))
                source = png.colour_rows()
                run.xdotool("windowsize", "--sync", str(run.window), str(CRT_WINDOW[0]), str(CRT_WINDOW[1]))
                self.assertTrue(poll(lambda: self.server.display.geometry(run.window) == CRT_WINDOW, 10))
                shot = poll(lambda: (lambda s: s if s and (s.width, s.height) == CRT_WINDOW and
                                     bars_black(s, *layout(*CRT_WINDOW)) and still(run) else None)(
                                         run.screenshot()), 10)
                self.assertIsNotNone(shot, "no picture at %d x %d" % CRT_WINDOW)
                failure = check_crt(run.screenshot(), source)
                self.assertIsNone(failure, "%s: %s" % (render, failure))
                # The clean picture there is no CRT's: its lines do not alternate.
                self.assertIsNotNone(check_crt_clean_differs(run.screenshot()), render)
                err = self.end_normally(run)
                stats = json.loads(err.strip().splitlines()[-1])
                self.assertEqual(stats["render"], render, err)


def check_crt_clean_differs(shot):
    """Something that is not 1.0 between a PC row's two screen rows: the look is on."""
    x0, y0, w, h = layout(shot.width, shot.height)
    rows = [shot.rows[y][x0:x0 + w] for y in range(y0, y0 + h)]
    return next((True for k in range(200) for x in range(w) if rows[2 * k][x] != rows[2 * k + 1][x]), None)


if __name__ == "__main__":
    sys.exit(window_main(__doc__))
