"""Saving and downloading from the page: Ctrl-S writes the text as edited
to the description's file; the bank downloaded is byte for byte the bank
kalvox makes of the same text; the other downloads arrive under the names
the server gives; refusals are shown, not swallowed."""
import io
import math
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from live_page import EXAMPLES, KALVOX, KALVOX_BANK, LivePage, wait_for

with open(os.path.join(EXAMPLES, "organ.txt"), encoding="utf-8") as f:
    ORGAN = f.read()


def downloaded(page, name):
    """The bytes of a finished download of that name."""
    path = os.path.join(page.download_folder, name)
    wait_for(lambda: os.path.exists(path) and not os.path.exists(path + ".crdownload"),
             what="the download of " + name)
    with open(path, "rb") as f:
        return f.read()


def described_by_kalvox_bank(path):
    """What kalvox-bank describe writes on standard output for the file,
    named as kalvox-live was given it."""
    run = subprocess.run([KALVOX_BANK, "describe", path], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout


def saw_cycle_wav(points=600):
    """A single-cycle saw of that many points, 16-bit, as packs hold them."""
    frames = []
    for i in range(points):
        v = sum(math.sin(2 * math.pi * n * i / points) / n for n in range(1, points // 2))
        frames.append(struct.pack("<h", round(0.55 * 32767 * v / (math.pi / 2))))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(frames))
    return out.getvalue()


def made_by_kalvox(text):
    """The bank kalvox writes for the text, in a fresh folder, with the
    blank template that examples/init.s1m is and kalvox-live uses."""
    with tempfile.TemporaryDirectory(prefix="kalvox-page-bank-") as folder:
        with open(os.path.join(folder, "desc.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        shutil.copy(os.path.join(EXAMPLES, "init.s1m"), folder)
        run = subprocess.run([KALVOX, "desc.txt", "init.s1m"], cwd=folder,
                             capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        with open(os.path.join(folder, "organ.s1m"), "rb") as f:
            return f.read()


def asks_before_closing(page):
    """Whether the page holds back a close, as the browser asks it."""
    return page.driver.execute_script("""
        const e = new Event("beforeunload", {cancelable: true});
        window.dispatchEvent(e);
        return e.defaultPrevented;""")


class FilesFromThePage(unittest.TestCase):
    def test_ctrl_s_saves_the_text_as_edited(self):
        with LivePage(ORGAN) as page:
            self.assertFalse(asks_before_closing(page))
            page.put_cursor(0)
            page.type(" and a comment")
            self.assertIn("unsaved", page.find("body").get_attribute("class"))
            self.assertTrue(asks_before_closing(page))
            ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
            wait_for(lambda: "Saved to" in page.find("#file-status").text, what="the save")
            with open(page.description, encoding="utf-8") as f:
                self.assertEqual(f.read(), page.editor_text())
            self.assertTrue(page.editor_text().startswith(ORGAN.split("\n")[0] + " and a comment\n"))
            self.assertIn(page.description, page.find("#file-status").text)
            self.assertNotIn("unsaved", page.find("body").get_attribute("class"))
            self.assertFalse(asks_before_closing(page))

    def test_the_file_made_before_its_text_arrives_is_shown_as_read(self):
        # The page's read of the file's text is held until the test lets it
        # go; the render of the file, asked for beside it, is not. The file
        # then changes, or stays as it was.
        hold = """
        const pass = window.fetch;
        let release;
        window.releaseRead = new Promise((r) => { release = r; });
        window.letReadGo = () => release();
        window.fetch = function (url, init) {
          if (String(url).split("?")[0] !== "/description") return pass.apply(this, arguments);
          return window.releaseRead.then(() => pass.call(this, url, init));
        };"""
        for voice in ("Organ", "Flute"):
            with self.subTest(voice), LivePage(ORGAN, on_new_document=hold) as page:
                self.assertIn(": Organ1 ", page.find("#waves tr.wave-name").text)
                self.assertEqual(page.editor_text(), "")
                if voice != "Organ":
                    with open(page.description, "w", encoding="utf-8") as f:
                        f.write(ORGAN.replace("voice Organ Or", "voice %s Or" % voice))
                page.driver.execute_script("window.letReadGo()")
                wait_for(lambda: page.editor_text() != "", what="the text")
                page.wait_settled()
                self.assertIn("voice %s Or" % voice, page.editor_text())
                self.assertIn(": %s1 " % voice, page.find("#waves tr.wave-name").text)

    def test_saving_with_no_file_named_asks_for_a_new_name(self):
        with LivePage(None) as page:
            page.expect_refusal("/save", 409)
            with open(os.path.join(page.folder, "taken.txt"), "w", encoding="utf-8") as f:
                f.write("# someone's\n")
            page.replace_text(ORGAN)
            page.find("#save").click()
            name = page.find("#save-as-name")
            self.assertTrue(name.is_displayed())
            # A name there already is refused, and the file is left as it was.
            name.send_keys("taken" + Keys.ENTER)
            wait_for(lambda: "Not saved" in page.find("#file-status").text, what="the refusal")
            self.assertIn("is there already", page.find("#file-status").text)
            with open(os.path.join(page.folder, "taken.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read(), "# someone's\n")
            name.clear()
            name.send_keys("organ" + Keys.ENTER)
            wait_for(lambda: "Saved to" in page.find("#file-status").text, what="the save")
            with open(os.path.join(page.folder, "organ.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read(), ORGAN)
            self.assertEqual(page.find("#file-name").text, "organ.txt")
            self.assertFalse(page.find("#save-as").is_displayed())
            # From then on Ctrl-S saves there.
            page.put_cursor(0)
            page.type(" again")
            page.save()
            wait_for(lambda: page.unsaved() is False, what="the second save")
            with open(os.path.join(page.folder, "organ.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read(), page.editor_text())

    def test_a_file_not_there_yet_opens_empty_and_the_save_makes_it(self):
        with LivePage(None, options=["new.txt"]) as page:
            self.assertEqual(page.editor_text(), "")
            self.assertEqual(page.find("#file-name").text, "new.txt")
            page.replace_text(ORGAN)
            page.save()
            wait_for(lambda: "Saved to" in page.find("#file-status").text, what="the save")
            with open(os.path.join(page.folder, "new.txt"), encoding="utf-8") as f:
                self.assertEqual(f.read(), ORGAN)

    def test_a_bank_or_a_cycle_opens_described_and_saves_only_under_a_new_name(self):
        opened = (("organ.s1m", made_by_kalvox(ORGAN), "organ.txt", ": Organ1 "),
                  ("saw.wav", saw_cycle_wav(), "saw.txt", ": saw1 "))
        for name, data, offered, wave_name in opened:
            with self.subTest(name), LivePage(data, name=name) as page:
                described = described_by_kalvox_bank(page.description)
                wait_for(lambda: page.editor_text() == described, what="the described text")
                page.wait_settled()
                self.assertIn(wave_name, page.find("#waves tr.wave-name").text)
                self.assertEqual(page.find("#file-name").text, name + " described, not saved")
                # Saved nowhere yet: closing asks, and so does a save.
                self.assertIn("unsaved", page.find("body").get_attribute("class"))
                self.assertTrue(asks_before_closing(page))
                ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
                field = page.find("#save-as-name")
                wait_for(field.is_displayed, what="the name asked for")
                self.assertEqual(field.get_attribute("value"), offered)
                field.send_keys(Keys.ENTER)
                wait_for(lambda: "Saved to" in page.find("#file-status").text, what="the save")
                with open(os.path.join(page.folder, offered), encoding="utf-8") as f:
                    self.assertEqual(f.read(), described)
                with open(page.description, "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual(page.find("#file-name").text, offered)
                self.assertFalse(asks_before_closing(page))
                self.assertEqual(sorted(os.listdir(page.folder)), sorted([name, offered]))

    def test_the_text_downloads_as_it_stands(self):
        with LivePage(None, downloads=True) as page:
            page.replace_text(ORGAN + "# unsaved\n")
            page.find("#download-text").click()
            target = os.path.join(page.download_folder, "description.txt")
            wait_for(lambda: os.path.exists(target), what="the download")
            with open(target, encoding="utf-8") as f:
                self.assertEqual(f.read(), ORGAN + "# unsaved\n")

    def test_the_bank_downloaded_is_the_bank_kalvox_makes(self):
        with LivePage(ORGAN, downloads=True) as page:
            # An edit first: the download is of the text on the page.
            page.put_cursor(16)
            page.type(Keys.BACKSPACE * 3 + "-18")
            page.wait_settled()
            text = page.editor_text()
            self.assertNotEqual(text, ORGAN)
            page.find('[data-download="bank"]').click()
            self.assertEqual(downloaded(page, "organ.s1m"), made_by_kalvox(text))
            for what, name, starts in (("log", "organ.log", b""),
                                       ("soundfont", "organ.sf2", b"RIFF"),
                                       ("listing", "organ-listing.log", b"")):
                with self.subTest(what):
                    page.find('[data-download="%s"]' % what).click()
                    data = downloaded(page, name)
                    self.assertTrue(data.startswith(starts))
                    self.assertGreater(len(data), 0)
                    wait_for(lambda: name in page.find("#file-status").text)

    def test_a_refused_description_downloads_nothing_and_says_why(self):
        with LivePage(ORGAN.replace("harmonic 2 -6", "harmonic 2 x6"), downloads=True) as page:
            page.expect_refusal("/download/bank", 422)
            page.find('[data-download="bank"]').click()
            wait_for(lambda: "No bank" in page.find("#file-status").text, what="the refusal")
            self.assertIn("failed", page.find("#file-status").get_attribute("class"))
            self.assertEqual(os.listdir(page.download_folder), [])


if __name__ == "__main__":
    unittest.main()
