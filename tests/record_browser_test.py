#!/usr/bin/env python3
"""Recordings played in real browsers, headless Firefox (through the WebDriver BiDi it serves)
and Chromium (through chromedriver): each format's file of one short run, served over HTTP
(with byte ranges, as a web server serves video), shown in a page's <img> or <video>, drawn on
a canvas and read back. The picture is 4:3 at 640 x 480; GIF's and WebP's frames equal the
headless capture's frames exactly and the animation plays on; MP4's and WebM's frames, sought
to, are the frames asked for within a PSNR; FFV1 in Matroska, the exact archive, is refused.
A browser that is not installed fails its cases.

usage: record_browser_test.py VELORIN1 VELORIN2 VELORIN3 VELORIN4 [unittest arguments]
"""

import base64
import functools
import http.server
import io
import json
import math
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (CHROMEDRIVER, CHROMIUM, FIREFOX, QuietHandler, enlarge, frames_in, png_rgb,  # noqa: E402
                     run_program, run_tests, start_chromium, start_firefox, stop_firefox, take_programs, websocket)

from PIL import Image, ImageChops, ImageStat  # noqa: E402

try:
    from selenium.common.exceptions import JavascriptException
except ImportError:
    JavascriptException = None

FIRST = 10  # the run's first recorded frame, past the black of its start
RUN = ("--seed=2", "--script=%d record-start; 40 key Esc" % FIRST)
WIDTH, HEIGHT = 640, 480
LUMA_PSNR = 40  # dB, a video frame's luma (ITU-R 601) as the browser shows it, against the exact frame's
SOUGHT = (0, 15, 35)  # the video frames sought to: the first, the picture, the fade after Esc

# browser, file, element, what it shows: "exact" frames, "close" frames or "refused"
CASES = (
    ("firefox", "flow.gif", "img", "exact"),
    ("firefox", "flow.webp", "img", "exact"),
    ("firefox", "flow.mp4", "video", "close"),
    ("firefox", "flow.webm", "video", "close"),
    ("firefox", "flow.mkv", "video", "refused"),
    ("chromium", "flow.gif", "img", "exact"),
    ("chromium", "flow.webp", "img", "exact"),
    ("chromium", "flow.mp4", "video", "close"),
    ("chromium", "flow.webm", "video", "close"),
    ("chromium", "flow.mkv", "video", "refused"),
)

# The page's part: show a file and draw what it shows on a canvas. Answers the element's size
# and its RGB pixels (base64), or the media error's code.
PAGE = """<!DOCTYPE html>
<meta charset="utf-8">
<title>Recordings</title>
<style>body { margin: 0 } img, video { display: block }</style>
<body>
<script>
"use strict";
function pixelsOf(element, width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", {willReadFrequently: true});
    context.drawImage(element, 0, 0);
    const rgba = context.getImageData(0, 0, width, height).data;
    let text = "";
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(text);
}
const shown = {};
async function showImage(name) {
    const image = document.createElement("img");
    image.src = name;
    document.body.append(image);
    await image.decode();
    shown[name] = image;
    return {width: image.naturalWidth, height: image.naturalHeight};
}
function drawImage(name) {
    const image = shown[name];
    return {width: image.naturalWidth, height: image.naturalHeight,
            pixels: pixelsOf(image, image.naturalWidth, image.naturalHeight)};
}
async function showVideo(name, times) {
    const video = document.createElement("video");
    video.muted = true;
    video.preload = "auto";
    const loaded = new Promise((resolve) => {
        video.addEventListener("loadeddata", () => resolve(null), {once: true});
        video.addEventListener("error", () => resolve(video.error.code), {once: true});
    });
    video.src = name;
    document.body.append(video);
    const error = await loaded;
    if (error !== null) return {error: error};
    const frames = [];
    for (const time of times) {
        const sought = new Promise((resolve) => video.addEventListener("seeked", resolve, {once: true}));
        video.currentTime = time;
        await sought;
        frames.push(pixelsOf(video, video.videoWidth, video.videoHeight));
    }
    return {width: video.videoWidth, height: video.videoHeight, duration: video.duration, frames: frames};
}
</script>
"""


class RangeHandler(QuietHandler):
    """A static folder's files, a byte range of one where asked, as a web server serves video."""

    def send_head(self):
        path = self.translate_path(self.path)
        asked = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
        if not asked or not os.path.isfile(path) or asked[1] == asked[2] == "":
            return super().send_head()
        size = os.path.getsize(path)
        if asked[1]:
            first, last = int(asked[1]), min(int(asked[2]) if asked[2] else size - 1, size - 1)
        else:
            first, last = max(size - int(asked[2]), 0), size - 1
        if first > last:
            self.send_error(416)
            return None
        with open(path, "rb") as f:
            f.seek(first)
            body = f.read(last - first + 1)
        self.send_response(206)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        return BytesReader(body)


class BytesReader:
    def __init__(self, data):
        self.data = data

    def read(self, size=-1):
        part, self.data = (self.data, b"") if size < 0 else (self.data[:size], self.data[size:])
        return part

    def close(self):
        pass


def luma(rgb):
    return Image.frombytes("RGB", (WIDTH, HEIGHT), rgb).convert("L")


def luma_psnr(a, b):
    rms = ImageStat.Stat(ImageChops.difference(a, b)).rms[0]
    return math.inf if rms == 0 else 20 * math.log10(255 / rms)


class Recordings:
    """The run's exact frames (the headless capture enlarged to 640 x 480) and its recordings,
    made once for both browsers."""

    folder = None

    @classmethod
    def make(cls):
        if cls.folder:
            return
        cls.folder = tempfile.mkdtemp(prefix="velorin-record-browser-")
        shots = os.path.join(cls.folder, "shots")
        result = run_program(3, "--seed=2", "--script=0 capture; 40 key Esc", "--capture=" + shots,
                             "--capture-every=1")
        assert result.returncode == 0, result.stderr
        cls.exact = [enlarge(png_rgb(os.path.join(shots, name)), WIDTH, HEIGHT) for name in frames_in(shots)[FIRST:]]
        assert any(cls.exact[0]), "the first recorded frame is black"
        for name in sorted({case[1] for case in CASES}):
            result = run_program(3, *RUN, "--record=" + os.path.join(cls.folder, name))
            assert result.returncode == 0, result.stderr
        with open(os.path.join(cls.folder, "index.html"), "w") as f:
            f.write(PAGE)
        handler = functools.partial(RangeHandler, directory=cls.folder)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.page = "http://127.0.0.1:%d/index.html" % cls.server.server_port

    @classmethod
    def remove(cls):
        if cls.folder:
            cls.server.shutdown()
            cls.server.server_close()
            shutil.rmtree(cls.folder, True)
            cls.folder = None


class Playback:
    """One browser's cases of CASES; the subclass starts the browser and runs the page's code."""

    BROWSER = ""

    def test_recordings_play_their_frames(self):
        cases = [case for case in CASES if case[0] == self.BROWSER]
        self.assertTrue(cases)
        for _, name, element, shows in cases:
            with self.subTest(name):
                self.open(Recordings.page)
                if element == "img":
                    self.check_animation(name)
                else:
                    self.check_video(name, shows)

    def check_animation(self, name):
        """Drawn on a canvas, the picture is the first frame (an animation's default picture);
        shown in the page, frames of the file, exactly, and changing: the animation plays on."""
        size = self.evaluate("showImage(%s)" % json.dumps(name))
        self.assertEqual((size["width"], size["height"]), (WIDTH, HEIGHT))
        kept = Recordings.exact[::2] if name.endswith(".gif") else Recordings.exact
        drawn = self.evaluate("drawImage(%s)" % json.dumps(name))
        self.assertEqual((drawn["width"], drawn["height"]), (WIDTH, HEIGHT))
        self.assert_frame(name, base64.b64decode(drawn["pixels"]), kept, 0)
        seen = []
        for _ in range(2):
            time.sleep(0.2)
            with Image.open(io.BytesIO(self.screenshot())) as shot:
                rgb = shot.convert("RGB").crop((0, 0, WIDTH, HEIGHT)).tobytes()
            seen.append(self.assert_frame(name, rgb, kept))
        # The file loops, so a later look may show an earlier frame; the same one, it stands still.
        self.assertNotEqual(seen[0], seen[1], "the animation does not play on")

    def assert_frame(self, name, rgb, kept, expected=None):
        """The frame of kept that rgb is exactly, expected where given."""
        matches = [k for k, frame in enumerate(kept) if frame == rgb]
        if not matches or expected is not None and expected not in matches:
            best = max(range(len(kept)), key=lambda k: luma_psnr(luma(kept[k]), luma(rgb)))
            self.fail("%s shows no frame%s of the run exactly; nearest frame %d, %.1f dB" % (
                name, "" if expected is None else " %d" % expected, best, luma_psnr(luma(kept[best]), luma(rgb))))
        return matches[0] if expected is None else expected

    def check_video(self, name, shows):
        times = [(k + 0.5) / 70 for k in SOUGHT]
        answer = self.evaluate("showVideo(%s, %s)" % (json.dumps(name), json.dumps(times)))
        if shows == "refused":
            self.assertEqual(answer, {"error": 4}, "%s is not refused as a format the browser cannot play" % name)
            return
        self.assertNotIn("error", answer, "%s does not play (the media error's code)" % name)
        self.assertEqual((answer["width"], answer["height"]), (WIDTH, HEIGHT))
        self.assertAlmostEqual(answer["duration"], len(Recordings.exact) / 70, delta=0.002)
        exact = [luma(rgb) for rgb in Recordings.exact]
        for k, pixels in zip(SOUGHT, answer["frames"]):
            drawn = luma(base64.b64decode(pixels))
            psnr = {j: luma_psnr(exact[j], drawn) for j in (k - 1, k, k + 1) if 0 <= j < len(exact)}
            self.assertGreaterEqual(psnr[k], LUMA_PSNR, "%s frame %d: %s" % (name, k, psnr))
            self.assertEqual(psnr[k], max(psnr.values()), "%s shows another frame than %d: %s" % (name, k, psnr))


class FirefoxPlayback(Playback, unittest.TestCase):
    BROWSER = "firefox"

    @classmethod
    def setUpClass(cls):
        if websocket is None or not os.path.exists(FIREFOX):
            raise AssertionError("firefox-esr or python3-websocket is not installed (tools/packages.txt)")
        Recordings.make()
        cls.profile = tempfile.mkdtemp(prefix="velorin-firefox-")
        cls.process, cls.log, cls.bidi = start_firefox(cls.profile)
        cls.bidi.call("session.new", capabilities={})
        cls.context = cls.bidi.call("browsingContext.getTree")["contexts"][0]["context"]

    @classmethod
    def tearDownClass(cls):
        stop_firefox(cls.process, cls.log, cls.bidi, cls.profile)

    def open(self, url):
        self.bidi.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def screenshot(self):
        """The page's top left 640 x 480 as PNG bytes."""
        clip = {"type": "box", "x": 0, "y": 0, "width": WIDTH, "height": HEIGHT}
        return base64.b64decode(self.bidi.call("browsingContext.captureScreenshot", context=self.context,
                                               clip=clip)["data"])

    def evaluate(self, expression):
        result = self.bidi.call("script.evaluate", expression="(async () => JSON.stringify(await %s))()" % expression,
                                target={"context": self.context}, awaitPromise=True)
        if result["type"] == "exception":
            self.fail("%s: %s" % (expression, result["exceptionDetails"]["text"]))
        return json.loads(result["result"]["value"])


class ChromiumPlayback(Playback, unittest.TestCase):
    BROWSER = "chromium"

    @classmethod
    def setUpClass(cls):
        if JavascriptException is None or not os.path.exists(CHROMIUM) or not os.path.exists(CHROMEDRIVER):
            raise AssertionError("chromium, chromium-driver or python3-selenium is not installed (tools/packages.txt)")
        Recordings.make()
        cls.profile = tempfile.mkdtemp(prefix="velorin-chromium-")
        cls.driver = start_chromium(cls.profile)
        cls.driver.set_script_timeout(60)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def open(self, url):
        self.driver.get(url)

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def evaluate(self, expression):
        try:
            return json.loads(self.driver.execute_script("return (async () => JSON.stringify(await %s))()"
                                                         % expression))
        except JavascriptException as error:
            self.fail("%s: %s" % (expression, error.msg))


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    take_programs(sys.argv[1:5])
    try:
        return run_tests(sys.argv[5:])
    finally:
        Recordings.remove()


if __name__ == "__main__":
    sys.exit(main())
