#!/usr/bin/env python3
"""The web page in headless Chromium, served as a static folder: the programs' frames equal the
headless backend's capture of the same frames, the page's lock toggles stop the rotation and
the drawing, keys and taps end the programs with their exact closing text, and the browser's
console stays free of errors. Also: the page opened from disk, on a phone-sized screen with its
on-screen keys, and the limits of what a query may ask.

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
from support import (CHROMEDRIVER, PROGRAMS, QuietHandler, closing_text, headless_run, png_rgb,  # noqa: E402
                     start_chromium, take_programs)

WEB_FOLDER = ""

try:
    from selenium import webdriver
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.select import Select
except ImportError:
    webdriver = None


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if webdriver is None or not os.path.exists(CHROMEDRIVER):
            raise unittest.SkipTest("python3-selenium or chromium-driver is missing")
        handler = functools.partial(QuietHandler, directory=WEB_FOLDER)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.profile = tempfile.mkdtemp(prefix="velorin-web-")
        cls.driver = start_chromium(cls.profile)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def tearDown(self):
        errors = [entry["message"][:400] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], "the browser's console shows errors")

    def open(self, **query):
        self.open_query(urllib.parse.urlencode(query))

    def open_query(self, text):
        self.open_url("http://127.0.0.1:%d/?%s" % (self.server.server_port, text))

    def open_url(self, url):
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

    def test_the_crt_look_draws_scan_lines_and_keeps_the_colours(self):
        # As the window's look (tests/look_test.py): each row two scan lines or more, the
        # second line darker by the scaler's ratio, a cell's average near the frame's.
        self.open(program="velorin2", seed=3, look="crt")
        self.wait_for("!document.getElementById('picture').hidden && VelorinPage.state.presents > 10")
        measured = self.driver.execute_script("""
            const view = document.getElementById('picture');
            const down = view.height / 200, across = view.width / 320;
            const shown = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
            const source = Uint8Array.from(atob(VelorinPage.pixels()), (c) => c.charCodeAt(0));
            const ratios = [];
            let worst = 0, total = 0, cells = 0;
            for (let k = 0; k < 200; ++k) {
              for (let x = 0; x < view.width; ++x)
                for (let c = 0; c < 3; ++c) {
                  const lit = shown[((k * down) * view.width + x) * 4 + c];
                  const gap = shown[((k * down + down - 1) * view.width + x) * 4 + c];
                  if (lit >= 60 && lit < 250) ratios.push(gap / lit);
                }
              for (let column = 0; column < 320; column += 16)
                for (let c = 0; c < 3; ++c) {
                  let sum = 0, want = 0;
                  for (let y = k * down; y < (k + 1) * down; ++y)
                    for (let x = column * across; x < (column + 16) * across; ++x)
                      sum += shown[(y * view.width + x) * 4 + c];
                  for (let x = column; x < column + 16; ++x)
                    want += source[(k * 320 + x) * 3 + c];
                  const distance = Math.abs(sum / (down * 16 * across) - want / 16);
                  worst = Math.max(worst, distance);
                  total += distance;
                  ++cells;
                }
            }
            ratios.sort((a, b) => a - b);
            return [down, across, ratios.length, ratios[Math.floor(ratios.length / 2)], worst, total / cells];
        """)
        down, across, count, ratio, worst, mean = measured
        self.assertGreaterEqual(down, 2)
        self.assertGreaterEqual(across, 3)
        self.assertGreater(count, 1000)
        self.assertAlmostEqual(ratio, 0.85 / 1.15, delta=0.04)
        self.assertLessEqual(worst, 24)
        self.assertLessEqual(mean, 4)
        self.driver.find_element(By.TAG_NAME, "body").send_keys("q")
        self.wait_for_end(0)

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

    def assert_failure_shown(self, message):
        self.assertEqual(self.state()["failure"], message)
        shown = self.driver.find_element(By.ID, "message")
        self.assertTrue(shown.is_displayed())
        self.assertEqual(shown.text, message)
        self.assertTrue(self.driver.find_element(By.ID, "picture").get_attribute("hidden"))
        self.assertIsNone(self.state()["program"])

    def test_the_page_opened_from_disk_draws(self):
        url = "file://%s?program=velorin2&seed=3" % os.path.join(os.path.abspath(WEB_FOLDER), "index.html")
        self.open_url(url)
        self.wait_for("!document.getElementById('picture').hidden && VelorinPage.state.presents > 30")
        self.assertIsNone(self.state()["failure"])
        # The shown canvas itself, as the page drew it from the frames.
        lit = self.driver.execute_script("""
            const view = document.getElementById('picture');
            const data = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
            let lit = 0;
            for (let i = 0; i < data.length; i += 4) if (data[i] || data[i + 1] || data[i + 2]) ++lit;
            return lit / (data.length / 4);""")
        self.assertGreater(lit, 0.2, "the picture opened from disk is black")
        self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.ESCAPE)
        self.wait_for_end(0)

    def test_the_bar_shows_the_querys_program_also_when_it_cannot_run(self):
        def bar():
            return self.driver.execute_script(
                "return [document.getElementById('program').value, document.getElementById('warm').checked]")
        self.open_query("program=velorin3&design=warm&seed=x")
        self.assertTrue(self.state()["failure"].startswith("seed: "))
        self.assertEqual(bar(), ["velorin3", True])
        # A choice made in the bar but not run is not what a reload shows.
        Select(self.driver.find_element(By.ID, "program")).select_by_value("velorin4")
        self.driver.find_element(By.ID, "warm").click()
        self.driver.refresh()
        self.wait_for("VelorinPage.state.failure !== null")
        self.assertEqual(bar(), ["velorin3", True])
        # A name the page does not know selects no program at all.
        self.open_query("program=velorin9&design=warm")
        self.assertEqual(bar(), ["", True])
        # No program named: the default, which tools/run-program starts too.
        self.open_query("seed=5&script=1+key+Esc")
        self.assertEqual(bar(), ["velorin2", False])
        self.assertEqual(self.state()["program"], "velorin2")
        self.open_query("seed=x")
        self.assertEqual(bar(), ["velorin2", False])

    def test_on_a_phone_sized_screen_the_keys_are_on_screen_and_the_text_fits(self):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
        try:
            self.check_phone_sized_screen()
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def shown_controls(self):
        return self.driver.execute_script("""
            return [...document.querySelectorAll('button, select')].filter((e) => e.offsetParent !== null)
                .map((e) => [e.id || e.textContent, e.getBoundingClientRect().width, e.getBoundingClientRect().height]);""")

    def key_button(self, label):
        return self.driver.find_element(By.XPATH, "//footer[@id='keys']/button[normalize-space()='%s']" % label)

    def check_phone_sized_screen(self):
        self.open(program="velorin1", seed=6)
        self.wait_for("!document.getElementById('picture').hidden")
        self.assertEqual(self.driver.execute_script("return innerWidth"), 360)
        shown = self.shown_controls()
        self.assertEqual([name for name, _, _ in shown if name in ("Enter", "Space", "Esc", "any-key")],
                         ["Enter", "Space", "Esc"])
        for name, width, height in shown:
            self.assertGreaterEqual(min(width, height), 44, "%s is %.0f x %.0f px" % (name, width, height))
        # Enter clears the screen: with the drawing stopped, the picture stays one colour.
        self.driver.find_element(By.ID, "drawing").click()
        self.key_button("Space").click()
        self.key_button("Enter").click()
        self.wait_for("new Set(VelorinPage.pixels().match(/.{4}/g)).size === 1")
        self.assertIsNone(self.state()["exitCode"])
        self.key_button("Esc").click()
        self.wait_for_end(0)
        reference = headless_run(1, 6, "10 key Esc", False, None)
        self.assertEqual(self.text_rows(), closing_text(reference.stdout))
        self.assertFalse(self.driver.find_element(By.ID, "keys").is_displayed())
        # The 80 columns fit the width, and fill most of it.
        text = self.driver.execute_script("""
            const text = document.getElementById('text'), box = text.getBoundingClientRect();
            const probe = document.createElement('span');
            probe.textContent = '0'.repeat(80);
            text.append(probe);
            const columns = probe.getBoundingClientRect().width;
            probe.remove();
            return [box.left, box.right, text.scrollWidth, text.clientWidth, columns];""")
        left, right, scroll_width, client_width, columns = text
        self.assertGreaterEqual(left, 0)
        self.assertLessEqual(right, 360)
        self.assertLessEqual(scroll_width, client_width)
        self.assertLessEqual(columns, 360)
        self.assertGreater(columns, 340)
        # The later programs have one key for any key.
        self.open(program="velorin3", seed=6)
        self.wait_for("!document.getElementById('picture').hidden")
        self.assertEqual([name for name, _, _ in self.shown_controls() if name in ("Enter", "Space", "Esc", "any-key")],
                         ["any-key"])
        self.driver.find_element(By.ID, "any-key").click()
        self.wait_for_end(0)

    def test_a_query_beyond_the_limits_is_refused_with_a_message(self):
        # 2 + 7 bytes of each part: the query exactly at the length limit runs.
        fitting = "program=velorin3&script=2+key+Esc&pad=" + "a" * (16384 - 38)
        self.assertEqual(len(fitting), 16384)
        self.open_query(fitting)
        self.wait_for_end(0)
        self.open_query(fitting + "a")
        self.assert_failure_shown("query: 16385 bytes is longer than the page reads (at most 16384)")
        # About 0.9 MB and 90 000 events, which once ran the page out of memory.
        # (From disk: Python's server refuses addresses over 64 KiB.)
        self.open_url("file://%s?script=%s" % (os.path.join(os.path.abspath(WEB_FOLDER), "index.html"),
                                                "1+capture;" * 90000))
        self.assert_failure_shown("query: 900007 bytes is longer than the page reads (at most 16384)")
        # 1000 events run; one more is refused.
        self.open_query("script=" + "1+capture;" * 999 + "2+key+Esc")
        self.wait_for_end(0)
        self.open_query("script=" + "1+capture;" * 1000 + "2+key+Esc")
        self.assert_failure_shown("script: 1001 events are more than the page takes (at most 1000)")

    def test_a_querys_values_are_quoted_in_excerpts_with_control_bytes_escaped(self):
        cases = (
            ("program=velorin%001", "program: unknown program 'velorin\\x001' (use velorin1, velorin2, velorin3, "
                                    "velorin4)"),
            ("seed=" + "9" * 100, "seed: a whole number from 0 to 18446744073709551615, not '" + "9" * 64 + "...'"),
            ("design=%0Awarm%7F%C3%A9%FF", "design: use cool or warm, not '\\nwarm\\x7f\u00e9\\xff'"),
            ("script=5+key+%00", "script: line 1: unknown key '\\x00' (use a character of the US layout"),
        )
        for query, message in cases:
            with self.subTest(query=query):
                self.open_query(query)
                self.assertTrue(self.state()["failure"].startswith(message), self.state()["failure"])

    def test_captures_that_have_passed_are_let_go(self):
        self.open_query("seed=2&script=" + "".join("%d+capture;" % frame for frame in range(1, 301)) + "301+key+Esc")
        self.wait_for_end(0)
        held = self.driver.execute_script("return Object.keys(VelorinPage.captured()).map(Number)")
        self.assertEqual(sorted(held), list(range(293, 301)))
        self.assertEqual(self.state()["capturesDropped"], 292)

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
