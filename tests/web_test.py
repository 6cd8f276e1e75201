#!/usr/bin/env python3
"""The web page in headless Chromium, served as a static folder: the programs' frames equal the
headless backend's capture of the same frames, the page's lock toggles stop the rotation and
the drawing, keys and taps end the programs with their exact closing text, and the browser's
console stays free of errors.

Usage: web_test.py WEB_FOLDER VELORIN1 VELORIN2 VELORIN3 VELORIN4 (the headless references)
"""
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import PROGRAMS, png_rgb, take_programs  # noqa: E402

WEB_FOLDER = ""
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_browser(profile):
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


def headless_run(number, seed, script, warm, folder):
    arguments = [PROGRAMS[number], "--backend=headless", "--seed=%d" % seed, "--script=" + script]
    if folder:
        arguments.append("--capture=" + folder)
    if warm:
        arguments.append(":)")
    return subprocess.run(arguments, capture_output=True, text=True, timeout=60)


def closing_text(stdout):
    return [line.rstrip() for line in stdout.rstrip("\n").split("\n")]


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if webdriver is None or not os.path.exists(CHROMEDRIVER):
            raise unittest.SkipTest("python3-selenium or chromium-driver is missing")
        handler = functools.partial(QuietHandler, directory=WEB_FOLDER)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.profile = tempfile.mkdtemp(prefix="velorin-web-")
        cls.driver = start_browser(cls.profile)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def tearDown(self):
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], "the browser's console shows errors")

    def open(self, **query):
        url = "http://127.0.0.1:%d/?%s" % (self.server.server_port, urllib.parse.urlencode(query))
        self.driver.get(url)
        self.wait_for("VelorinPage.state.program !== null || VelorinPage.state.failure !== null")

    def wait_for(self, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.driver.execute_script("return " + condition):
                return
            time.sleep(0.05)
        self.fail("the page never came to: " + condition)

    def state(self):
        return self.driver.execute_script("return VelorinPage.state")

    def text_rows(self):
        rows = self.driver.execute_script("return VelorinPage.textRows()")
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def pixels(self):
        return self.driver.execute_script("return VelorinPage.pixels()")

    def wait_for_end(self, code):
        self.wait_for("VelorinPage.state.exitCode !== null")
        self.assertEqual(self.state()["exitCode"], code)
        self.assertTrue(self.driver.find_element(By.ID, "picture").get_attribute("hidden"))
        self.assertTrue(self.driver.find_element(By.ID, "again").is_displayed())

    def test_frames_equal_the_headless_capture_and_the_closing_text_is_exact(self):
        # Before the fade-out, whose millisecond waits are the browser's timers, not frames.
        frames = (20, 71, 150)
        captures = "; ".join("%d capture" % frame for frame in frames)
        for number, seed, warm, keys in ((1, 5, False, "100 key Enter; 120 key Space; 160 key Esc"),
                                         (2, 7, True, "160 key Esc"), (3, 9, False, "160 key x"),
                                         (4, 11, True, "160 key Esc")):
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
                    captured = self.driver.execute_script("return VelorinPage.captured()")
                    shown = {int(frame): base64.b64decode(data) for frame, data in captured.items()}
                    if shown == expected or self.state()["fellBehind"] == 0:
                        break
                self.assertEqual(sorted(shown), list(frames))
                for frame in frames:
                    differing = sum(a != b for a, b in zip(shown[frame], expected[frame]))
                    self.assertEqual(differing, 0, "frame %d: %d bytes differ" % (frame, differing))
                self.assertEqual(self.text_rows(), closing_text(reference.stdout))

    def test_closing_text_keeps_the_colours(self):
        self.open(program="velorin3", seed=1, script="10 key Esc")
        self.wait_for_end(0)
        rows = self.text_rows()
        attributes = self.driver.execute_script("return VelorinPage.textAttributes()")
        example = next(i for i, row in enumerate(rows) if row.startswith("Example:"))
        self.assertEqual(rows[example], "Example:  velorin3 :)")
        self.assertEqual(attributes[example][0], 14)
        self.assertEqual(attributes[example][10], 13)
        self.assertEqual(attributes[0][0], 7)

    def test_lock_toggles_stop_rotation_and_drawing(self):
        self.open(program="velorin2", seed=3)
        self.wait_for("!document.getElementById('picture').hidden")
        time.sleep(0.3)
        changing = self.changing

        def click(name, pressed):
            button = self.driver.find_element(By.ID, name)
            button.click()
            self.assertEqual(button.get_attribute("aria-pressed"), pressed)
            # A pass under way when the lock changed still ends, and its frame is shown on a
            # later animation frame: let it land before looking for changes.
            time.sleep(0.2)

        self.assertTrue(changing())
        click("rotation", "true")      # the drawing alone changes the picture now
        self.assertTrue(changing())
        click("drawing", "true")       # and with both stopped, nothing does
        self.assertFalse(changing())
        click("rotation", "false")     # the rotation alone
        self.assertTrue(changing())
        click("rotation", "true")
        self.assertFalse(changing())
        click("drawing", "false")
        self.assertTrue(changing())

        self.driver.find_element(By.TAG_NAME, "body").send_keys("q")
        self.wait_for_end(0)
        reference = headless_run(2, 3, "10 key q", False, None)
        self.assertEqual(self.text_rows(), closing_text(reference.stdout))

    def changing(self):
        before = self.pixels()
        time.sleep(0.3)
        return self.pixels() != before

    def test_pause_holds_the_picture_until_the_next_key(self):
        self.open(program="velorin2", seed=4)
        self.wait_for("!document.getElementById('picture').hidden")
        body = self.driver.find_element(By.TAG_NAME, "body")
        self.assertTrue(self.changing())
        body.send_keys(Keys.PAUSE)
        time.sleep(0.1)
        self.assertFalse(self.changing())
        body.send_keys("a")            # ends the hold and is consumed
        self.assertTrue(self.changing())
        self.assertIsNone(self.state()["exitCode"])
        body.send_keys("a")
        self.wait_for_end(0)

    def test_keys_and_taps_end_the_programs(self):
        cases = (
            # program, what the user does, exit code, first row of the text screen
            (1, lambda: self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.ESCAPE), 0, "Velorin - by"),
            (4, lambda: self.driver.find_element(By.ID, "picture").click(), 0, "Velorin 4"),
            (3, lambda: ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(Keys.PAUSE)
                .key_up(Keys.CONTROL).perform(), 255, "^C"),
            (2, lambda: self.driver.find_element(By.ID, "break").click(), 255, "^C"),
        )
        for number, act, code, first_row in cases:
            with self.subTest(program=number, code=code):
                self.open(program="velorin%d" % number, seed=2)
                self.wait_for("!document.getElementById('picture').hidden")
                act()
                self.wait_for_end(code)
                self.assertTrue(self.text_rows()[0].startswith(first_row), self.text_rows())

    def test_a_bad_query_is_shown_and_nothing_runs(self):
        cases = (
            ({"program": "velorin9"}, "program: unknown program 'velorin9' (use velorin1, velorin2, velorin3, velorin4)"),
            ({"seed": "-1"}, "seed: a whole number from 0 to 18446744073709551615, not '-1'"),
            ({"design": "hot"}, "design: use cool or warm, not 'hot'"),
            ({"script": "5 jump"}, "script: line 1: unknown action 'jump' (use key NAME, num-lock, scroll-lock, "
                                   "caps-lock, insert, pause, ctrl-break, capture, record-start or record-stop)"),
        )
        for query, message in cases:
            with self.subTest(query=query):
                self.open(**query)
                self.assertEqual(self.state()["failure"], message)
                self.assertEqual(self.driver.find_element(By.ID, "message").text, message)
                self.assertTrue(self.driver.find_element(By.ID, "picture").get_attribute("hidden"))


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
