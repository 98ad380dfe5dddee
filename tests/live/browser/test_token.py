"""The page keeps its token to itself. It takes it from the address
kalvox-live printed and leaves no trace of it the browser would show or
send: not in the address bar or the history, not in a cookie; only in the
tab's session storage of its own origin, so that a reload keeps working.
It sends it in a header only the page's own script can set, so that a page
from another port of this machine, open in the same browser, can neither
read the description nor write it, and two kalvox-live on two ports do not
take each other's place."""
import http.server
import os
import re
import threading
import unittest

from selenium.webdriver.common.by import By

from live_page import EXAMPLES, LivePage, answers_received, wait_for

with open(os.path.join(EXAMPLES, "organ.txt"), encoding="utf-8") as f:
    ORGAN = f.read()
with open(os.path.join(EXAMPLES, "choir.txt"), encoding="utf-8") as f:
    CHOIR = f.read()

TO_OPEN_IT = (" Open the address kalvox-live printed when it started (the one ending in ?token=…)"
              " to edit and save the description.")


def editor_read_only(page):
    return page.driver.execute_script(
        "return document.querySelector('.CodeMirror').CodeMirror.getOption('readOnly')")


class EditsAndSaves:
    def edits_and_saves(self, page, words):
        """The words typed at the end of the first line, made and saved."""
        answers = page.answers()
        first_line = page.editor_text().split("\n")[0]
        page.put_cursor(0)
        page.type(words)
        page.wait_answer(answers)
        self.assertEqual(page.save_answer(), "Saved to " + page.description)
        self.assertEqual(page.file_text(), page.editor_text())
        self.assertTrue(page.file_text().startswith(first_line + words + "\n"))


class TheTokenStaysWithThePage(unittest.TestCase, EditsAndSaves):
    def test_no_trace_of_the_token_is_left_in_the_browser_and_the_page_works(self):
        with LivePage(ORGAN) as page:
            self.assertEqual(page.driver.execute_script("return location.href"), page.origin + "/")
            self.assertIsNone(page.driver.execute_script("return history.state"))
            # Every entry of the tab's history as the browser keeps it.
            history = page.driver.execute_cdp_cmd("Page.getNavigationHistory", {})["entries"]
            self.assertEqual([e["url"] for e in history if page.token in e["url"]], [])
            self.assertIn(page.origin + "/", [e["url"] for e in history])
            self.assertEqual(page.driver.get_cookies(), [])
            self.assertEqual(page.driver.execute_script(
                "return [document.cookie, localStorage.length, sessionStorage.length,"
                " sessionStorage.getItem('kalvox-token')]"), ["", 0, 1, page.token])
            # The page renders and saves all the same: its token goes with each request.
            self.assertIn("Made", page.find("#status").text)
            self.edits_and_saves(page, " and a comment")

    def test_a_page_without_its_token_says_which_address_it_needs(self):
        def bare_address_in_a_new_tab():
            # A tab of its own has a session storage of its own.
            page.driver.switch_to.new_window("tab")
            page.driver.get(page.origin + "/")

        with LivePage(ORGAN) as page:
            ways = (
                # how it was opened, what it says first, whether it asked the server
                ("at the bare address, in a new tab", bare_address_in_a_new_tab,
                 "This page was opened without its token.", False),
                ("with another server's token", lambda: page.driver.get(page.origin + "/?token=" + "0" * 32),
                 "kalvox-live refused this page's token: it was started again, or this is not the"
                 " address it printed.", True),
                # The refused token is not kept: the next load has none.
                ("again after a refusal", page.driver.refresh,
                 "This page was opened without its token.", False),
            )
            # The page asks for its file's render and its text at once.
            page.expect_refusal("/description", 403)
            page.expect_refusal("/render", 403)
            for how, opened, says, asked in ways:
                with self.subTest(how):
                    opened()
                    wait_for(lambda: page.find("#needs-address").is_displayed(), what="the notice")
                    self.assertEqual(page.find("#needs-address").text, says + TO_OPEN_IT)
                    if asked:
                        wait_for(lambda: editor_read_only(page), what="the editor closed")
                    self.assertTrue(editor_read_only(page))
                    self.assertEqual(page.find("#save").get_attribute("disabled"), "true")
                    self.assertEqual(page.driver.execute_script("return location.href"), page.origin + "/")
                    self.assertEqual(page.answers(), 0)
                    self.assertEqual(page.file_text(), ORGAN)


# Another page, served from another port of this machine, that tries to
# reach the live page's server every way a page can without its token.
PROBES = """<!DOCTYPE html>
<title>another page</title>
<script>window.seen = {};</script>
<img id="image" src="LIVE/description?as=image" onload="seen.image = 'shown'" onerror="seen.image = 'error'">
<iframe id="description-frame" src="LIVE/description?as=frame"></iframe>
<iframe id="page-frame" src="LIVE/?as=frame"></iframe>
<script>
fetch("LIVE/description?as=fetch", {credentials: "include"})
  .then((r) => r.text()).then((t) => { seen.fetch = t; }, (e) => { seen.fetch = "refused"; });
// As a form would post it: a request the browser sends without asking first.
fetch("LIVE/save?as=post", {method: "POST", mode: "no-cors", credentials: "include",
  headers: {"Content-Type": "text/plain"}, body: JSON.stringify({description: "taken", force: true})})
  .then((r) => { seen.save = r.type + " " + r.status; }, (e) => { seen.save = "refused"; });
</script>
"""


class AnotherPage:
    """PROBES aimed at the live page's origin, served on a port of its own."""

    def __init__(self, live_origin):
        html = PROBES.replace("LIVE", live_origin).encode()

        class Serve(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(html)))
                self.end_headers()
                self.wfile.write(html)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Serve)
        self.origin = "http://127.0.0.1:%d" % self.server.server_port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class AnotherPortGetsNothing(unittest.TestCase, EditsAndSaves):
    def test_a_page_of_another_port_can_neither_read_nor_write_the_description(self):
        with LivePage(ORGAN, network_log=True) as page:
            other = AnotherPage(page.origin)
            self.addCleanup(other.close)
            # What the other page provokes in the console is its own.
            page.expect_console("^" + re.escape(other.origin + "/ "))
            page.expect_console("^" + re.escape(page.origin) + r"/\S*\?as=")
            page.expect_console(re.escape("Framing '%s/" % page.origin))
            page.expect_console("^chrome-error://chromewebdata/ ")
            page.driver.switch_to.new_window("tab")
            page.driver.get(other.origin + "/")
            seen = wait_for(lambda: page.driver.execute_script(
                "return seen.image && seen.fetch && seen.save && seen"), what="the other page's tries")
            answers = wait_for(lambda: (lambda a: len([u for u in a if "?as=" in u and a[u]]) == 5 and a)(
                answers_received(page.driver)), what="the server's answers")
            rows = (
                # the request, how the server answered, what the other page got
                ("description?as=image", None, ("image", "error")),
                ("description?as=fetch", 403, ("fetch", "refused")),
                ("description?as=frame", 403, None),
                ("save?as=post", 403, ("save", "opaque 0")),
                ("?as=frame", None, None),
            )
            for request, status, got in rows:
                with self.subTest(request):
                    if status is not None:
                        self.assertEqual(answers[page.origin + "/" + request], status)
                    if got is not None:
                        self.assertEqual(seen[got[0]], got[1])
            # Neither frame holds the live page nor the description: the
            # browser put its own error page in their place.
            for frame in ("description-frame", "page-frame"):
                with self.subTest(frame):
                    page.driver.switch_to.frame(page.driver.find_element(By.ID, frame))
                    try:
                        self.assertEqual(page.driver.execute_script("return document.URL"),
                                         "chrome-error://chromewebdata/")
                    finally:
                        page.driver.switch_to.default_content()
            self.assertEqual(page.file_text(), ORGAN)
            page.driver.close()
            page.select()
            # The live page goes on as before.
            self.edits_and_saves(page, " still mine")


class TwoServersInOneBrowser(unittest.TestCase):
    def test_each_page_renders_and_saves_with_its_own_server(self):
        with LivePage(ORGAN, name="organ.txt") as organ, \
                LivePage(CHOIR, name="choir.txt", browser=organ.driver) as choir:
            made = {}
            for page in (organ, choir):
                page.select()
                made[page.name] = page.find("#status").text
            self.assertNotEqual(made["organ.txt"], made["choir.txt"])
            # Turn about: each edit rendered and saved by its own server,
            # the other page's server left as it was.
            for round in (1, 2):
                for page in (organ, choir):
                    with self.subTest(page=page.name, round=round):
                        page.select()
                        answers = page.answers()
                        page.put_cursor(0, 0)
                        page.type("# %s %d\n" % (page.name, round))
                        page.wait_answer(answers)
                        page.wait_settled()
                        self.assertEqual(page.find("#status").text, made[page.name])
                        self.assertEqual(page.save_answer(), "Saved to " + page.description)
                        self.assertIn(page.description, page.file_status())
            for page, text in ((organ, ORGAN), (choir, CHOIR)):
                self.assertEqual(page.file_text(), "# %s 2\n# %s 1\n" % (page.name, page.name) + text)
