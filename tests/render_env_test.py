#!/usr/bin/env python3
"""The window's drawing whatever SDL_RENDER_DRIVER says, under Xvfb: the default window draws
on the window system's own image (the surface, never a framebuffer that SDL puts on an OpenGL
texture), with no OpenGL driver in the process, and presents the VGA's 70 frames a second
with the variable unset, set to software or set to opengl; --render=gpu on SDL's software
renderer draws on that image too. Each case asserts what --stats reports, and what the
process has mapped while it runs.

usage: render_env_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
Exits 77 (skipped) when Xvfb, xdotool or libX11 is not installed.
"""

import json
import os
import sys
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import WindowCase, window_main  # noqa: E402

# Long enough for some hundred presents; the rate is the program's own count over its span.
RUN_SECONDS = 3
# The VGA's rate, not the 60-odd of an OpenGL present paced by a software driver's vsync. A
# build that draws a frame in more than a frame's time (the race detector's) sets
# VELORIN_TEST_DRAWS_SLOWLY, and then only the upper bound holds.
PRESENTS_PER_S = (66, 74)
DRAWS_SLOWLY = bool(os.environ.get("VELORIN_TEST_DRAWS_SLOWLY"))
# What a software OpenGL driver brings into a process that loads it.
OPENGL_LIBRARIES = ("swrast_dri", "libLLVM", "libGLX_mesa", "libgallium")

# SDL_RENDER_DRIVER, our options, and what --stats must say: render, framebuffer, and how the
# renderer's name starts.
CASES = [
    (None, [], "surface", "display", "window surface"),
    ("software", [], "surface", "display", "window surface"),
    ("opengl", [], "surface", "display", "window surface"),
    ("software", ["--render=gpu"], "gpu", "display", "software"),
]


def mapped_libraries(pid):
    with open("/proc/%d/maps" % pid) as f:
        return {line.split()[-1] for line in f if "/" in line}


class RendererEnvironment(WindowCase):
    def run_case(self, driver, options):
        """velorin2 with SDL_RENDER_DRIVER as driver says (None: unset) and no other SDL variable
        that bears on the drawing; its --stats and the libraries it had mapped while it ran."""
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION")}
        if driver:
            environment["SDL_RENDER_DRIVER"] = driver
        with mock.patch.dict(os.environ, environment, clear=True):
            run = self.start(2, "--stats", *options)
        run.picture()
        time.sleep(RUN_SECONDS)
        libraries = mapped_libraries(run.process.pid)
        err = self.end_normally(run)
        return json.loads(err.strip().splitlines()[-1]), libraries

    def test_drawing_and_its_framebuffer_tell_the_truth(self):
        for driver, options, render, framebuffer, renderer in CASES:
            with self.subTest(SDL_RENDER_DRIVER=driver, options=options):
                stats, libraries = self.run_case(driver, options)
                self.assertEqual(stats["render"], render, stats)
                self.assertEqual(stats["framebuffer"], framebuffer, stats)
                self.assertTrue(stats["renderer"].startswith(renderer), stats)
                low, high = PRESENTS_PER_S
                if not DRAWS_SLOWLY:
                    self.assertGreaterEqual(stats["presents_per_s"], low, stats)
                self.assertLessEqual(stats["presents_per_s"], high, stats)
                kept = [path for path in libraries if any(name in path for name in OPENGL_LIBRARIES)]
                self.assertEqual(kept, [], "an OpenGL driver in the process")

    def test_the_surface_names_the_renderer_it_stands_in_for(self):
        stats, _ = self.run_case("opengl", [])
        self.assertIn("in place of opengl", stats["renderer"], stats)


if __name__ == "__main__":
    sys.exit(window_main(__doc__))
