"""The live page in a real browser, for the browser tests and benchmarks.

    with LivePage(description_text) as page:
        page.driver        # selenium's headless chromium, on the page
        page.folder        # the fresh temporary folder the server runs in
        page.description   # the description's file in it
        page.wait_answer() # until the page has shown a render's answer
        page.put_cursor(line, column); page.type(keys)  # typing in the editor
        page.wait_settled()  # until it shows the answer to the text as it is

The server is the built kalvox-live: $KALVOX_LIVE_BIN, or build/kalvox-live
beside this source tree. It is started in the fresh folder on the
description's file, its address read from the first line it prints, and
stopped with SIGTERM as Ctrl-C would, the folder removed after it.
"""
import os
import signal
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
# Absolute: the server is started in the fresh folder.
KALVOX_LIVE = os.path.abspath(os.environ.get("KALVOX_LIVE_BIN", os.path.join(SOURCE, "build", "kalvox-live")))
KALVOX = os.path.abspath(os.environ.get("KALVOX_BIN", os.path.join(SOURCE, "build", "kalvox")))
EXAMPLES = os.path.join(SOURCE, "examples")


def wait_for(predicate, timeout=20.0, what="the page"):
    """predicate()'s first true value, asked every 20 ms until timeout."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("waited %.0f s for %s" % (timeout, what))
        time.sleep(0.02)


def start_browser(download_folder=None, width=1500, height=1200):
    """Headless chromium; downloads, when a folder is given, go there."""
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=%d,%d" % (width, height)):
        options.add_argument(a)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                              options=options)
    if download_folder:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": download_folder})
    return driver


class LivePage:
    """kalvox-live on one description in a fresh folder, and a browser on it.

    text None starts the server on no file: the page opens empty and has
    nowhere to save. downloads=True sends the browser's downloads to
    page.download_folder. options are more of kalvox-live's arguments,
    e.g. ["--time-limit", "2"]."""

    def __init__(self, text, name="desc.txt", downloads=False, options=()):
        self.text = text
        self.name = name
        self.downloads = downloads
        self.options = list(options)  # more of kalvox-live's options

    def __enter__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kalvox-live-page-")
        self.folder = self._tmp.name
        self.description = os.path.join(self.folder, self.name)
        arguments = [KALVOX_LIVE] + self.options
        if self.text is not None:
            with open(self.description, "w", encoding="utf-8") as f:
                f.write(self.text)
            arguments.append(self.description)
        self.server = subprocess.Popen(arguments, cwd=self.folder,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.server.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            self.stop_server()
            raise AssertionError("kalvox-live printed no address: %r" % self.url)
        self.download_folder = os.path.join(self.folder, "downloads") if self.downloads else None
        if self.download_folder:
            os.mkdir(self.download_folder)
        try:
            self.driver = start_browser(self.download_folder)
            self.driver.get(self.url)
            self.wait_answer()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        driver = getattr(self, "driver", None)
        if driver is not None:
            driver.quit()
        self.stop_server()
        self._tmp.cleanup()
        return False

    def stop_server(self):
        """SIGTERM, as Ctrl-C would: the server finishes what it serves."""
        if self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
            try:
                self.server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.server.stdout.close()
        self.server.stderr.close()

    # The page, as the tests look at it.

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def find_all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def answers(self):
        """How many render answers the page has shown."""
        return int(self.find("#status").get_attribute("data-answers") or 0)

    def wait_answer(self, after=0, timeout=30.0):
        """Until the page has shown more than `after` answers; their count."""
        return wait_for(lambda: self.answers() > after and self.answers(), timeout,
                        "an answer after %d" % after)

    def wait_settled(self, timeout=30.0):
        """Until the page shows the answer to its text as it is now."""
        wait_for(lambda: self.find("#status").get_attribute("data-waiting") == "0", timeout,
                 "the answer to the last edit")

    def editor_text(self):
        return self.driver.execute_script(
            "return document.querySelector('.CodeMirror').CodeMirror.getValue()")

    def put_cursor(self, line, column=None):
        """The editor's cursor on 0-based line, at column or the line's end."""
        self.driver.execute_script(
            "const cm = document.querySelector('.CodeMirror').CodeMirror;"
            "cm.focus(); cm.setCursor({line: arguments[0],"
            " ch: arguments[1] === null ? cm.getLine(arguments[0]).length : arguments[1]});",
            line, column)

    def type(self, keys):
        """Keys typed into the editor where its cursor is, as a musician types."""
        self.find(".CodeMirror textarea").send_keys(keys)

    def replace_text(self, text):
        """The whole description replaced at once, as a paste would."""
        self.driver.execute_script(
            "document.querySelector('.CodeMirror').CodeMirror.setValue(arguments[0])", text)
