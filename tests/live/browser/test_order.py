"""Answers shown in the order of the edits: an answer to an older text
that arrives after the answer to a newer one is dropped, whatever it says.
A render the server stopped for its budget is shown as such, and the last
bank made stays in sight."""
import os
import time
import unittest

from live_page import EXAMPLES, HOLD_NEXT_ANSWER, LivePage, wait_for

with open(os.path.join(EXAMPLES, "organ.txt"), encoding="utf-8") as f:
    ORGAN = f.read()
REFUSED = ORGAN.replace("harmonic 2 -6", "bogus 2 -6")


# The page's next render answered with two bytes, as a server that died
# mid-answer would leave it.
CUT_NEXT_ANSWER = """
const pass = window.fetch;
window.fetch = function (url, init) {
  if (String(url).split("?")[0] !== "/render") return pass.apply(this, arguments);
  window.fetch = pass;
  return pass.apply(this, arguments).then(() => new Response(new Uint8Array([7, 0])));
};
"""


class AnswerOrder(unittest.TestCase):
    def test_a_late_answer_to_an_older_text_is_dropped(self):
        with LivePage(ORGAN) as page:
            page.driver.execute_script(HOLD_NEXT_ANSWER, "/render", 2000)
            page.replace_text(REFUSED)
            wait_for(lambda: page.find("body").get_attribute("data-held") == "waiting",
                     what="the refused text's request")
            page.replace_text(ORGAN)
            page.wait_settled()
            self.assertEqual(page.find_all("#diagnostics li"), [])
            shown = page.find("#status").get_attribute("data-serial")
            wait_for(lambda: page.find("body").get_attribute("data-held") == "arrived",
                     what="the late answer")
            time.sleep(0.3)  # time enough to draw it, were it not dropped
            self.assertEqual(page.find_all("#diagnostics li"), [])
            self.assertEqual(page.find_all(".diagnostic-marker"), [])
            self.assertEqual(page.find("#status").get_attribute("data-serial"), shown)
            self.assertIn("Made", page.find("#status").text)

    def test_a_render_stopped_for_its_budget_says_so(self):
        # 128 samples of a hundredth of a hertz: half a billion points,
        # seconds to make.
        deep = "file deep\noption lowfreq 0.01\nvoice Deep Wv 0 0 127\nwave\n" + "".join(
            "sample %d %d %d 0.01\nharmonic 1 0\n" % (n, n, n) for n in range(128))
        with LivePage(ORGAN, options=["--time-limit", "1.5"]) as page:
            page.replace_text(deep)
            page.wait_settled()
            status = page.find("#status").text
            self.assertTrue(status.startswith("Stopped:"), status)
            self.assertIn("1.5 s", status)
            self.assertEqual(page.find("#stopped").text, status)
            self.assertIn("older-bank", page.find("body").get_attribute("class"))
            self.assertEqual(len(page.find_all("#waves tr.sample")), 3)
            page.replace_text(ORGAN)
            page.wait_settled()
            self.assertFalse(page.find("#stopped").is_displayed())
            self.assertIn("Made", page.find("#status").text)

    def test_an_answer_that_cannot_be_read_says_so(self):
        with LivePage(ORGAN) as page:
            page.driver.execute_script(CUT_NEXT_ANSWER)
            page.put_cursor(0)
            page.type(" ")
            wait_for(lambda: "could not be read" in page.find("#status").text, what="the words")
            self.assertIn("cut short", page.find("#status").text)
            self.assertIn("refused", page.find("#status").get_attribute("class"))
            # The next edit is made and shown as ever.
            page.type(" ")
            page.wait_settled()
            self.assertIn("Made", page.find("#status").text)


if __name__ == "__main__":
    unittest.main()
