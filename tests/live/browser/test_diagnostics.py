"""Mistakes typed into the editor: each is marked in the gutter of its line,
the word at its column underlined, and listed in the panel with its
message and hint; a click on the entry brings the cursor there; mending
the mistake takes every mark away."""
import os
import unittest

from selenium.webdriver.common.keys import Keys

from live_page import EXAMPLES, LivePage, wait_for

with open(os.path.join(EXAMPLES, "organ.txt"), encoding="utf-8") as f:
    # A name with a letter of two bytes: kalvox's columns count bytes.
    ORGAN = f.read().replace("voice Organ Or", "voice Orgué Or")

# Where to type (0-based line and character), what, and the line and
# word kalvox then refuses, with a piece of its hint.
MISTAKES = [
    ("unknown statement word", 7, 0, "bogus ", 8, "bogus", "is not one of"),
    ("level that is no number", 7, 11, "x", 8, "x-6", "is not a number"),
    ("column past a two-byte letter", 3, 20, "x", 4, "x84", "is not a whole number"),
]


class DiagnosticsOnThePage(unittest.TestCase):
    def test_mistakes_are_marked_listed_and_gone_when_mended(self):
        with LivePage(ORGAN) as page:
            self.assertIn("Made", page.find("#status").text)
            for name, line, ch, typed, at_line, word, hint in MISTAKES:
                with self.subTest(name):
                    page.put_cursor(line, ch)
                    page.type(typed)
                    page.wait_settled()
                    entries = page.find_all("#diagnostics li")
                    self.assertEqual(len(entries), 1)
                    entry = entries[0]
                    self.assertEqual(entry.get_attribute("data-line"), str(at_line))
                    self.assertIn("error", entry.get_attribute("class"))
                    self.assertIn(hint, entry.find_element("css selector", ".hint").text)
                    self.assertTrue(entry.find_element("css selector", ".message").text)
                    markers = page.find_all(".CodeMirror .diagnostic-marker")
                    self.assertEqual([m.get_attribute("data-line") for m in markers], [str(at_line)])
                    marks = page.find_all(".CodeMirror-code .diagnostic-mark")
                    self.assertEqual([(m.get_attribute("data-line"), m.text) for m in marks],
                                     [(str(at_line), word)])
                    # The waves of the last bank made stay, marked as older.
                    self.assertIn("older-bank", page.find("body").get_attribute("class"))
                    self.assertTrue(page.find_all("#waves tr.sample"))

                    # The entry leads to the word.
                    page.put_cursor(0, 0)
                    entry.click()
                    cursor = page.driver.execute_script(
                        "return document.querySelector('.CodeMirror').CodeMirror.getCursor()")
                    self.assertEqual(cursor["line"], at_line - 1)
                    line_text = page.driver.execute_script(
                        "return document.querySelector('.CodeMirror').CodeMirror.getLine(arguments[0])",
                        at_line - 1)
                    self.assertTrue(line_text[cursor["ch"]:].startswith(word))
                    # So does F8 from anywhere.
                    page.put_cursor(0, 0)
                    page.type(Keys.F8)
                    self.assertEqual(page.driver.execute_script(
                        "return document.querySelector('.CodeMirror').CodeMirror.getCursor()"), cursor)

                    page.put_cursor(line, ch + len(typed))
                    page.type(Keys.BACKSPACE * len(typed))
                    page.wait_settled()
                    self.assertEqual(page.editor_text(), ORGAN)
                    self.assertEqual(page.find_all(".diagnostic-marker"), [])
                    self.assertEqual(page.find_all(".diagnostic-mark"), [])
                    self.assertNotIn("older-bank", page.find("body").get_attribute("class"))
                    self.assertIn("Made", page.find("#status").text)

    def test_a_long_comment_is_a_warning_past_its_119th_character(self):
        # Read in pieces of 119 characters: the last 13 are a statement.
        long_comment = "# " + "a" * 130 + "\n"
        with LivePage(long_comment + ORGAN) as page:
            wait_for(lambda: page.find_all("#diagnostics li.warning"), what="a warning")
            warning = page.find("#diagnostics li.warning")
            self.assertEqual(warning.get_attribute("data-line"), "1")
            self.assertEqual(warning.get_attribute("data-column"), "120")
            marks = page.find_all(".CodeMirror-code .diagnostic-mark.warning")
            self.assertEqual([m.text for m in marks], ["a" * 13])


if __name__ == "__main__":
    unittest.main()
