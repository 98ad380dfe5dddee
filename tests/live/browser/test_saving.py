"""Saves never lose text. Each save names the version of the file the page
last read or wrote; a file another editor changed since is kept as it is,
and the page says so and lets the musician choose which text stays: the
file's, loaded into the editor, or the page's, written over it. The page
opened again after a save shows the text saved, as saved."""
import os
import unittest

from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

from live_page import EXAMPLES, HOLD_NEXT_ANSWER, LivePage, wait_for

with open(os.path.join(EXAMPLES, "organ.txt"), encoding="utf-8") as f:
    ORGAN = f.read()
# The same organ as another editor left it: a harmonic softer.
ELSEWHERE = ORGAN.replace("harmonic 2 -6", "harmonic 2 -9")
EDIT = " as edited on the page"
ON_THE_PAGE = ORGAN.replace("\n", EDIT + "\n", 1)

CHANGED_ON_DISK = "Not saved: the file changed on disk since this page read it."
LOAD_QUESTION = "Load the file as it is on disk? The edits on this page since it was last saved are lost."



def edit_on_the_page(page):
    """EDIT typed at the end of the first line, its answer awaited."""
    page.put_cursor(0)
    page.type(EDIT)
    page.wait_settled()


class SavesNeverLoseText(unittest.TestCase):
    def test_the_page_opened_again_after_a_save_shows_the_text_saved(self):
        ways = (
            ("reloaded", lambda page: page.driver.refresh()),
            ("at the address kalvox-live printed", lambda page: page.driver.get(page.url)),
        )
        for how, opened in ways:
            with self.subTest(how), LivePage(ORGAN) as page:
                edit_on_the_page(page)
                self.assertEqual(page.save_answer(), "Saved to " + page.description)
                self.assertEqual(page.file_text(), ON_THE_PAGE)
                opened(page)
                page.wait_answer()
                self.assertEqual(page.editor_text(), ON_THE_PAGE)
                self.assertFalse(page.unsaved())
                # The version read with it is the file's: a save now is no
                # conflict, and writes the text saved, not the one kalvox-live
                # started on.
                self.assertEqual(page.save_answer(), "Saved to " + page.description)
                self.assertEqual(page.file_text(), ON_THE_PAGE)
                self.assertFalse(page.unsaved())

    def test_a_save_made_while_the_one_before_is_on_its_way_follows_it(self):
        with LivePage(ORGAN) as page:
            page.driver.execute_script(HOLD_NEXT_ANSWER, "/save", 1000)
            edit_on_the_page(page)
            page.save()
            wait_for(lambda: page.find("body").get_attribute("data-held") == "waiting",
                     what="the first save")
            page.type(" twice")
            self.assertEqual(page.save_answer(), "Saved to " + page.description)
            self.assertEqual(page.find("body").get_attribute("data-held"), "arrived")
            self.assertEqual(page.file_text(), ON_THE_PAGE.replace(EDIT, EDIT + " twice"))
            self.assertEqual(page.file_text(), page.editor_text())
            self.assertFalse(page.unsaved())
            self.assertFalse(page.find("#conflict").is_displayed())

    def test_a_file_changed_on_disk_stays_until_the_musician_chooses(self):
        rows = (
            # the button, the answer to its question (None: it asks none),
            # then the file's text and the editor's, and whether the choice is still open
            ("#conflict-overwrite", None, ON_THE_PAGE, ON_THE_PAGE, False),
            ("#conflict-reload", True, ELSEWHERE, ELSEWHERE, False),
            ("#conflict-reload", False, ELSEWHERE, ON_THE_PAGE, True),
        )
        for button, answer, file_after, editor_after, still_open in rows:
            with self.subTest(button=button, answer=answer), LivePage(ORGAN) as page:
                page.expect_refusal("/save", 409)
                with open(page.description, "w", encoding="utf-8") as f:
                    f.write(ELSEWHERE)
                edit_on_the_page(page)
                self.assertEqual(page.save_answer(), CHANGED_ON_DISK)
                self.assertIn("failed", page.find("#file-status").get_attribute("class"))
                self.assertEqual(page.file_text(), ELSEWHERE)
                self.assertTrue(page.find("#conflict").is_displayed())
                self.assertTrue(page.unsaved())
                # Ctrl-S again is no choice: the other editor's text stays.
                self.assertEqual(page.save_answer(), CHANGED_ON_DISK)
                self.assertEqual(page.file_text(), ELSEWHERE)

                page.find(button).click()
                if answer is not None:
                    question = WebDriverWait(page.driver, 10).until(expected_conditions.alert_is_present())
                    self.assertEqual(question.text, LOAD_QUESTION)
                    question.accept() if answer else question.dismiss()
                if still_open:
                    self.assertEqual(page.file_status(), CHANGED_ON_DISK)
                else:
                    wait_for(lambda: not page.find("#conflict").is_displayed(), what="the choice")
                    self.assertEqual(page.file_status(),
                                     "Saved to " + page.description if answer is None
                                     else "Loaded " + page.description + " as it is on disk.")
                    self.assertFalse(page.unsaved())
                self.assertEqual(page.file_text(), file_after)
                self.assertEqual(page.editor_text(), editor_after)
                self.assertEqual(page.find("#conflict").is_displayed(), still_open)
                if not still_open:
                    # The page now holds the version its choice left: the next save is plain.
                    page.put_cursor(0)
                    page.type(" again")
                    self.assertEqual(page.save_answer(), "Saved to " + page.description)
                    self.assertEqual(page.file_text(), page.editor_text())


if __name__ == "__main__":
    unittest.main()
