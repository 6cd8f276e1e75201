#!/usr/bin/env python3
"""The web page in headless Firefox (Debian's firefox-esr), driven through the WebDriver BiDi
that Firefox itself serves (no geckodriver is packaged), on the page served as a static folder:
the programs' frames equal the headless backend's capture of the same frames, typed keys and the
on-screen keys end the programs with their exact closing text screen, the lock toggles stop the
rotation and the drawing, the page opens from disk, and the console stays free of errors.

Usage: web_firefox_test.py WEB_FOLDER VELORIN1 VELORIN2 VELORIN3 VELORIN4 (the headless references)
"""
import base64
import functools
import http.server
import json
import os
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (FIREFOX, BidiError, QuietHandler, closing_text, headless_run, png_rgb, start_firefox,  # noqa: E402
                     stop_firefox, take_programs, websocket)

WEB_FOLDER = ""
# WebDriver's code points for the keys the tests type.
ESCAPE, CONTROL, PAUSE = "\ue00c", "\ue009", "\ue00b"


class WebPageInFirefox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if websocket is None or not os.path.exists(FIREFOX):
            raise unittest.SkipTest("firefox-esr or python3-websocket is missing")
        handler = functools.partial(QuietHandler, directory=WEB_FOLDER)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.profile = tempfile.mkdtemp(prefix="velorin-firefox-")
        cls.process, cls.log, cls.bidi = start_firefox(cls.profile)
        cls.bidi.call("session.new", capabilities={})
        cls.bidi.call("session.subscribe", events=["log.entryAdded"])
        cls.context = cls.bidi.call("browsingContext.getTree")["contexts"][0]["context"]
        cls.bidi.call("browsingContext.setViewport", context=cls.context, viewport={"width": 1024, "height": 800})

    @classmethod
    def tearDownClass(cls):
        try:
            stop_firefox(cls.process, cls.log, cls.bidi, cls.profile)
        finally:
            cls.server.shutdown()
            cls.server.server_close()

    def setUp(self):
        self.bidi.events.clear()

    def tearDown(self):
        self.bidi.call("session.status")  # takes in the events sent so far
        errors = [event["params"].get("text", "")[:400] for event in self.bidi.events
                  if event["method"] == "log.entryAdded" and event["params"].get("level") == "error"]
        self.assertEqual(errors, [], "the browser's console shows errors")

    def evaluate(self, expression):
        result = self.bidi.call("script.evaluate", expression="JSON.stringify(%s)" % expression,
                                target={"context": self.context}, awaitPromise=False)
        if result["type"] == "exception":
            raise BidiError("%s: %s" % (expression, result["exceptionDetails"]["text"]))
        value = result["result"]
        return json.loads(value["value"]) if value["type"] == "string" else None

    def open_url(self, url):
        self.bidi.call("browsingContext.navigate", context=self.context, url=url, wait="complete")
        self.wait_for("VelorinPage.state.program !== null || VelorinPage.state.failure !== null")

    def open(self, **query):
        self.open_url("http://127.0.0.1:%d/?%s" % (self.server.server_port, urllib.parse.urlencode(query)))

    def wait_for(self, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate("Boolean(%s)" % condition):
                return
            time.sleep(0.05)
        self.fail("the page never came to: " + condition)

    def wait_for_picture(self):
        self.wait_for("!document.getElementById('picture').hidden")

    def wait_for_end(self, code):
        self.wait_for("VelorinPage.state.exitCode !== null")
        self.assertEqual(self.state()["exitCode"], code)
        self.assertTrue(self.evaluate("document.getElementById('picture').hidden"))
        self.assertFalse(self.evaluate("document.getElementById('again').hidden"))

    def state(self):
        return self.evaluate("VelorinPage.state")

    def text_rows(self):
        rows = self.evaluate("VelorinPage.textRows()")
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def type_keys(self, *actions):
        """Key actions as WebDriver takes them: ("down", KEY) or ("up", KEY)."""
        self.bidi.call("input.performActions", context=self.context, actions=[{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown" if kind == "down" else "keyUp", "value": key} for kind, key in actions]}])

    def press(self, key):
        self.type_keys(("down", key), ("up", key))

    def click(self, selector):
        """A real click of the mouse in the middle of the element."""
        found = self.bidi.call("script.evaluate", expression="document.querySelector(%s)" % json.dumps(selector),
                               target={"context": self.context}, awaitPromise=False)["result"]
        self.assertEqual(found["type"], "node", selector)
        origin = {"type": "element", "element": {"sharedId": found["sharedId"]}}
        self.bidi.call("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": 0, "y": 0, "origin": origin},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}])

    def changing(self):
        before = self.evaluate("VelorinPage.pixels()")
        time.sleep(0.3)
        return self.evaluate("VelorinPage.pixels()") != before

    def test_frames_equal_the_headless_capture_and_the_closing_text_is_exact(self):
        frames = (20, 71, 150)
        captures = "; ".join("%d capture" % frame for frame in frames)
        for number, seed, warm, keys in ((1, 5, False, "100 key Enter; 120 key Space; 160 key Esc"),
                                         (2, 7, True, "160 key Esc")):
            script = captures + "; " + keys
            with self.subTest(program=number), tempfile.TemporaryDirectory() as folder:
                reference = headless_run(number, seed, script, warm, folder)
                self.assertEqual(reference.returncode, 0, reference.stderr)
                expected = {frame: png_rgb(os.path.join(folder, "frame-%06d.png" % frame)) for frame in frames}
                # A page too busy to keep up passes over frames (it tells how often): run again.
                for attempt in range(3):
                    query = {"program": "velorin%d" % number, "seed": seed, "script": script}
                    if warm:
                        query["design"] = "warm"
                    self.open(**query)
                    self.wait_for_end(0)
                    captured = self.evaluate("VelorinPage.captured()")
                    shown = {int(frame): base64.b64decode(data) for frame, data in captured.items()}
                    if shown == expected or self.state()["fellBehind"] == 0:
                        break
                self.assertEqual(sorted(shown), list(frames))
                for frame in frames:
                    differing = sum(a != b for a, b in zip(shown[frame], expected[frame]))
                    self.assertEqual(differing, 0, "frame %d: %d bytes differ" % (frame, differing))
                self.assertEqual(self.text_rows(), closing_text(reference.stdout))

    def test_keys_end_the_programs_with_their_text_screen(self):
        cases = (
            # program, what the user does, exit code, the headless run's script for the same text
            (1, lambda: self.press(ESCAPE), 0, "10 key Esc"),
            (3, lambda: self.press("x"), 0, "10 key x"),
            (2, lambda: self.type_keys(("down", CONTROL), ("down", PAUSE), ("up", PAUSE), ("up", CONTROL)), 255,
             "10 ctrl-break"),
            (1, lambda: self.click("#keys button:nth-child(3)"), 0, "10 key Esc"),     # the on-screen Esc
            (4, lambda: self.click("#any-key"), 0, "10 key Space"),
        )
        for number, act, code, script in cases:
            with self.subTest(program=number, script=script):
                self.open(program="velorin%d" % number, seed=2)
                self.wait_for_picture()
                act()
                self.wait_for_end(code)
                reference = headless_run(number, 2, script, False, None)
                self.assertEqual(reference.returncode, code)
                self.assertEqual(self.text_rows(), closing_text(reference.stdout))
        # The text screen keeps the console's colours.
        rows = self.text_rows()
        attributes = self.evaluate("VelorinPage.textAttributes()")
        example = next(i for i, row in enumerate(rows) if row.startswith("Example:"))
        self.assertEqual(rows[example], "Example:  velorin4 :)")
        self.assertEqual((attributes[example][0], attributes[example][10], attributes[0][0]), (14, 13, 7))

    def test_lock_toggles_stop_rotation_and_drawing(self):
        self.open(program="velorin2", seed=3)
        self.wait_for_picture()
        time.sleep(0.3)

        def click(name, pressed):
            self.click("#" + name)
            self.assertEqual(self.evaluate("document.getElementById('%s').getAttribute('aria-pressed')" % name),
                             pressed)
            time.sleep(0.2)  # the pass under way when the lock changed still lands

        self.assertTrue(self.changing())
        click("rotation", "true")
        self.assertTrue(self.changing())
        click("drawing", "true")
        self.assertFalse(self.changing())
        click("rotation", "false")
        self.assertTrue(self.changing())
        click("drawing", "false")
        click("rotation", "true")
        self.assertTrue(self.changing())
        self.press("q")
        self.wait_for_end(0)

    def test_the_page_opened_from_disk_draws(self):
        self.open_url("file://%s?program=velorin3&seed=4" % os.path.join(os.path.abspath(WEB_FOLDER), "index.html"))
        self.wait_for("!document.getElementById('picture').hidden && VelorinPage.state.presents > 30")
        lit = self.evaluate("""(() => {
            const view = document.getElementById('picture');
            const data = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
            let lit = 0;
            for (let i = 0; i < data.length; i += 4) if (data[i] || data[i + 1] || data[i + 2]) ++lit;
            return lit / (data.length / 4);
        })()""")
        self.assertGreater(lit, 0.2, "the picture opened from disk is black")
        self.press(ESCAPE)
        self.wait_for_end(0)


def main():
    global WEB_FOLDER
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    WEB_FOLDER = sys.argv[1]
    take_programs(sys.argv[2:6])
    if not os.path.exists(os.path.join(WEB_FOLDER, "index.html")):
        sys.exit("no page in %s (tools/run-web --build-only builds it)" % WEB_FOLDER)
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
