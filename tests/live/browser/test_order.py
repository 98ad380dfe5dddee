"""Answers shown in the order of the edits: an answer to an older text
that arrives after the answer to a newer one is dropped, whatever it says."""
import os
import time
import unittest

from live_page import EXAMPLES, LivePage, wait_for

with open(os.path.join(EXAMPLES, "organ.txt"), encoding="utf-8") as f:
    ORGAN = f.read()
REFUSED = ORGAN.replace("harmonic 2 -6", "bogus 2 -6")

# The page's next render answer held back until `ms` have passed, as a busy
# server or network would; the body's data-held says when it has arrived.
HOLD_NEXT_ANSWER = """
const ms = arguments[0];
const pass = window.fetch;
let held = false;
window.fetch = function (url, init) {
  const reply = pass.apply(this, arguments);
  if (url !== "render" || held) return reply;
  held = true;
  document.body.dataset.held = "waiting";
  return reply.then((r) => new Promise((done) => setTimeout(() => {
    document.body.dataset.held = "arrived";
    done(r);
  }, ms)));
};
"""


class AnswerOrder(unittest.TestCase):
    def test_a_late_answer_to_an_older_text_is_dropped(self):
        with LivePage(ORGAN) as page:
            page.driver.execute_script(HOLD_NEXT_ANSWER, 2000)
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


if __name__ == "__main__":
    unittest.main()
