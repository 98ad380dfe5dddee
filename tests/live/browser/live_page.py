"""The live page in a real browser, for the browser tests and benchmarks.

    with LivePage(description_text) as page:
        page.driver        # selenium's headless chromium, on the page
        page.folder        # the fresh temporary folder the server runs in
        page.description   # the description's file in it
        page.url           # the address kalvox-live printed; page.origin, page.token its parts
        page.wait_answer() # until the page has shown a render's answer
        page.put_cursor(line, column); page.type(keys)  # typing in the editor
        page.wait_settled()  # until it shows the answer to the text as it is
        page.save()        # Ctrl-S, as a musician saves
        page.save_answer() # Ctrl-S, and what the page says of it

The browser's console is read all along: a page that leaves an error in it
(a script that failed, or something the server's Content-Security-Policy
refused) fails its test as it closes. A refusal the test provokes on
purpose is named first with page.expect_refusal(path, status); a render
the server calls stale (409) is the page's ordinary course.
LivePage(text, browser=page.driver) opens a second page in a new tab of
the first one's browser; page.select() brings a page's tab forward.
LivePage(text, window_size=(1024, 768)) opens the page in a browser window
of that size, as on a smaller or a larger screen.

A page that asks for no window size and no network log opens in a tab of
one browser that the pages of the test run share, started once: each
server has a port, and so each page an origin, of its own, and what an
earlier page left in the console is read out before the next one opens.

The server is the built kalvox-live: $KALVOX_LIVE_BIN, or build/kalvox-live
beside this source tree. It is started in the fresh folder on the
description's file, its address read from the first line it prints, and
stopped with SIGTERM as Ctrl-C would, the folder removed after it.
"""
import atexit
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
# Absolute: the server is started in the fresh folder.
KALVOX_LIVE = os.path.abspath(os.environ.get("KALVOX_LIVE_BIN", os.path.join(SOURCE, "build", "kalvox-live")))
KALVOX = os.path.abspath(os.environ.get("KALVOX_BIN", os.path.join(SOURCE, "build", "kalvox")))
KALVOX_BANK = os.path.abspath(os.environ.get("KALVOX_BANK_BIN", os.path.join(SOURCE, "build", "kalvox-bank")))
EXAMPLES = os.path.join(SOURCE, "examples")

# The answer to the page's next request to a path (whatever its query)
# held back until `ms` have passed, as a busy server or a slow disk would; the body's data-held says
# when it has arrived. execute_script(HOLD_NEXT_ANSWER, path, ms).
HOLD_NEXT_ANSWER = """
const path = arguments[0], ms = arguments[1];
const pass = window.fetch;
let held = false;
window.fetch = function (url, init) {
  const reply = pass.apply(this, arguments);
  if (String(url).split("?")[0] !== path || held) return reply;
  held = true;
  document.body.dataset.held = "waiting";
  return reply.then((r) => new Promise((done) => setTimeout(() => {
    document.body.dataset.held = "arrived";
    done(r);
  }, ms)));
};
"""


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


def start_browser(download_folder=None, width=1500, height=1200, network_log=False):
    """Headless chromium; downloads, when a folder is given, go there.
    Its console is kept for console_errors(); with network_log, the
    answers it receives too, for answers_received()."""
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=%d,%d" % (width, height)):
        options.add_argument(a)
    options.binary_location = "/usr/bin/chromium"
    logs = {"browser": "ALL"}
    if network_log:
        logs["performance"] = "ALL"
    options.set_capability("goog:loggingPrefs", logs)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                              options=options)
    driver.console_seen = []        # every console entry read so far
    driver.refusals_expected = set()  # (address, status) a test provokes
    driver.console_expected = []      # patterns of other errors it provokes
    driver.requests_sent, driver.request_outcomes = {}, {}  # for answers_received()
    if download_folder:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": download_folder})
    return driver


_shared = None


def shared_browser():
    """The browser the pages share, started on its first use and quit when
    the test run ends; a new one should the last have stopped answering.
    Its first tab stays open on nothing, so that the browser outlives each
    page's tab."""
    global _shared
    if _shared is not None:
        try:
            _shared.window_handles
        except WebDriverException:
            _shared = None
    if _shared is None:
        _shared = start_browser()
        _shared.home = _shared.current_window_handle
        atexit.register(_shared.quit)
    return _shared


def forget_shared_browser():
    """A page could not close its tab: the next page starts afresh."""
    global _shared
    if _shared is not None:
        try:
            _shared.quit()
        except WebDriverException:
            pass
    _shared = None


def console(driver):
    """Every entry of the browser's console so far, in every tab."""
    driver.console_seen.extend(driver.get_log("browser"))
    return driver.console_seen


# How chromium reports an answer that is not a success.
REFUSED_ANSWER = re.compile(r"^(\S+) - Failed to load resource: the server responded with a status of (\d+)")


def console_errors(driver):
    """The console's errors, but for those the test provoked."""
    errors = []
    for entry in console(driver):
        if entry["level"] != "SEVERE":
            continue
        refused = REFUSED_ANSWER.match(entry["message"])
        # A request is named by its address without the query.
        if refused and (refused.group(1).split("?")[0], int(refused.group(2))) in driver.refusals_expected:
            continue
        if any(re.search(pattern, entry["message"]) for pattern in driver.console_expected):
            continue
        errors.append(entry["message"])
    return errors


def answers_received(driver):
    """What the network did so far, by address: the status of each answer,
    or the error that stopped the request before one was seen (None while
    it is on its way). The browser must have been started with network_log."""
    for entry in driver.get_log("performance"):
        event = json.loads(entry["message"])["message"]
        params = event.get("params", {})
        if event["method"] == "Network.requestWillBeSent":
            driver.requests_sent[params["requestId"]] = params["request"]["url"]
        elif event["method"] == "Network.responseReceivedExtraInfo":
            driver.request_outcomes[params["requestId"]] = params["statusCode"]
        elif event["method"] == "Network.loadingFailed":
            driver.request_outcomes.setdefault(params["requestId"], params["errorText"])
    return {url: driver.request_outcomes.get(request) for request, url in driver.requests_sent.items()}


class LivePage:
    """kalvox-live on one description in a fresh folder, and a browser on it.

    text None starts the server on no file: the page opens empty and has
    nowhere to save. text as bytes is written as it is: a bank or a sound
    file, under name. downloads=True sends the browser's downloads to
    page.download_folder. options are more of kalvox-live's arguments,
    e.g. ["--time-limit", "2"]. window_size is the (width, height) of the
    browser window the page opens in, when it starts a browser of its own;
    on_new_document a script run in the page before its own."""

    def __init__(self, text, name="desc.txt", downloads=False, options=(), browser=None,
                 network_log=False, window_size=None, on_new_document=None):
        self.text = text
        self.name = name
        self.downloads = downloads
        self.options = list(options)  # more of kalvox-live's options
        self.browser = browser        # another page's driver, to open a tab in
        self.network_log = network_log
        self.window_size = window_size
        self.on_new_document = on_new_document  # a script run before the page's own

    def __enter__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kalvox-live-page-")
        self.folder = self._tmp.name
        self.description = os.path.join(self.folder, self.name)
        arguments = [KALVOX_LIVE] + self.options
        if self.text is not None:
            with open(self.description, "wb" if isinstance(self.text, bytes) else "w",
                      encoding=None if isinstance(self.text, bytes) else "utf-8") as f:
                f.write(self.text)
            arguments.append(self.description)
        self.server = subprocess.Popen(arguments, cwd=self.folder,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.server.stdout.readline().strip()
        printed = re.fullmatch(r"(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]{32})", self.url)
        if not printed:
            self.stop_server()
            self._tmp.cleanup()
            raise AssertionError("kalvox-live printed no address: %r" % self.url)
        self.origin, self.token = printed.groups()
        self.download_folder = os.path.join(self.folder, "downloads") if self.downloads else None
        if self.download_folder:
            os.mkdir(self.download_folder)
        self.shared = self.browser is None and self.window_size is None and not self.network_log
        try:
            if self.shared:
                self.driver = shared_browser()
                self.driver.switch_to.new_window("tab")
                # Nothing an earlier page provoked or left is this one's.
                console(self.driver)
                self.driver.console_seen = []
                self.driver.refusals_expected = set()
                self.driver.console_expected = []
                self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {
                    "behavior": "allow", "downloadPath": self.download_folder}
                    if self.download_folder else {"behavior": "default"})
            elif self.browser is None:
                size = dict(zip(("width", "height"), self.window_size or ()))
                self.driver = start_browser(self.download_folder, network_log=self.network_log, **size)
            else:
                self.driver = self.browser
                self.opener = self.driver.current_window_handle
                self.driver.switch_to.new_window("tab")
            self.window = self.driver.current_window_handle
            self.expect_refusal("/render", 409)
            if self.on_new_document:
                self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                            {"source": self.on_new_document})
            self.driver.get(self.url)
            self.wait_answer()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, exc_type, *exc):
        driver = getattr(self, "driver", None)
        errors = []
        if driver is not None:
            try:
                errors = console_errors(driver)
            finally:
                if self.shared:
                    # This page's tabs, and any it opened, go; the first stays.
                    try:
                        for handle in driver.window_handles:
                            if handle != driver.home:
                                driver.switch_to.window(handle)
                                driver.close()
                        driver.switch_to.window(driver.home)
                    except WebDriverException:
                        forget_shared_browser()
                elif self.browser is None:
                    driver.quit()
                else:
                    driver.switch_to.window(self.window)
                    driver.close()
                    driver.switch_to.window(self.opener)
        self.stop_server()
        self._tmp.cleanup()
        if errors and exc_type is None:
            raise AssertionError("errors in the browser's console:\n" + "\n".join(errors))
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

    def expect_refusal(self, path, status):
        """An answer of that status to that request is the test's purpose,
        not an error of the page."""
        self.driver.refusals_expected.add((self.origin + path, status))

    def expect_console(self, pattern):
        """Errors in the console that match the pattern are the test's
        purpose: those of another page it opened to see what it can do."""
        self.driver.console_expected.append(pattern)

    def select(self):
        """This page's tab in front, where the driver's commands go."""
        self.driver.switch_to.window(self.window)

    def file_text(self):
        with open(self.description, encoding="utf-8") as f:
            return f.read()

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

    def save(self):
        """Ctrl-S, as a musician saves."""
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()

    def save_answer(self):
        """Ctrl-S, and what the page says of it once it has its answer
        (the line cleared first, so that an earlier word is not taken)."""
        self.driver.execute_script("document.getElementById('file-status').textContent = ''")
        self.save()
        return wait_for(lambda: (lambda said: said and not said.endswith("…") and said)(self.file_status()),
                        what="the answer to the save")

    def file_status(self):
        return self.find("#file-status").text

    def unsaved(self):
        """Whether the page marks its text as not yet saved."""
        return "unsaved" in self.find("body").get_attribute("class").split()
