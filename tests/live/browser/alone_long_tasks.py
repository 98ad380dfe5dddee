"""The page answers while it loads, shows and plays any legal description:
samples of a hertz and of a third of one, whose stored cycles are tens and
hundreds of thousands of points, one too long for the page to play, and a
description of megabytes.
The browser's own record of long tasks on the page's main thread says
whether it ever stopped answering. Not in the discovered set: ctest runs it
with the machine to itself (live_browser_long_tasks), so that what the
browser records is the page's own work."""
import unittest

from selenium.webdriver import ActionChains

from live_page import LivePage, wait_for

# Every task of the main thread over 50 ms, from before the page's scripts run.
WATCH = """
window.longTasks = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.longTasks.push(Math.round(e.duration));
}).observe({type: "longtask"});
"""

LONGEST_MS = 200


def description(frequency, lowfreq=None):
    """One wave over the whole keyboard, its sample at frequency, with a
    harmonic every octave up to the top."""
    text = "file slow\n" + ("option lowfreq %s\n" % lowfreq if lowfreq else "")
    text += "voice Slow Wv 0 0 127\nwave\nsample 60 0 127 %s\n" % frequency
    n, level = 1, 0
    while n * frequency < 20000:
        text += "harmonic %d %d\n" % (n, level)
        n, level = n * 2, level - 3
    return text


def written_out(samples=120, frequency=16):
    """A bank made back into text looks so: every harmonic of every
    sample on a line of its own, levels and phases to the last digit.
    About 8 MB."""
    lines = ["file long", "voice Long Wv 0 0 127", "wave"]
    for k in range(samples):
        key = k * 127 // (samples - 1)
        lines.append("sample %d %d %d %s" % (key, key, key, frequency))
        for n in range(1, int(20000 / frequency) + 1):
            lines.append("harmonic %d -%.15f %.15f" % (n, 20 * (n % 97) / 97 + k / samples, (n * k % 1000) / 1000))
    return "\n".join(lines) + "\n"


CASES = [
    # (what, description)
    ("1 Hz: 44,100 points", description(1)),
    ("0.34 Hz: 129,705 points, the longest the page plays", description(0.34, lowfreq=0.3)),
    ("8 MB of harmonics written out", written_out()),
]


class NoLongTasks(unittest.TestCase):
    def long_tasks(self, page):
        return page.driver.execute_script("return window.longTasks")

    def play(self, page, note):
        """A click on an on-screen key, held until the keys play it."""
        key = page.find('#keyboard .key[data-note="%d"]' % note)
        page.driver.execute_script("arguments[0].scrollIntoView({block: 'nearest', inline: 'center'})", key)
        ActionChains(page.driver).click_and_hold(key).perform()
        wait_for(lambda: page.driver.execute_script("return kalvoxKeyboard.level()") > 1e-3, 60,
                 "the key to sound")
        ActionChains(page.driver).release().perform()

    def loaded_again(self, page):
        """The page loaded once more, as a reload loads it. A browser's
        first page pays for starting its renderer (its fonts found, the
        editor's script compiled), whatever the page: the second load is
        the page's own work."""
        page.driver.refresh()
        page.wait_answer(0)

    def test_loading_selecting_playing_editing_and_saving_never_block_the_page(self):
        for what, text in CASES:
            with self.subTest(what):
                with LivePage(text, on_new_document=WATCH) as page:
                    self.loaded_again(page)
                    page.find("#waves tr.sample").click()
                    self.play(page, 60)
                    self.play(page, 72)
                    page.put_cursor(4)
                    page.type(" # edited")
                    page.wait_settled(timeout=60)
                    self.play(page, 48)
                    page.save()
                    wait_for(lambda: "Saved to" in page.file_status(), 60, "the save")
                    tasks = self.long_tasks(page)
                    self.assertLessEqual(max(tasks, default=0), LONGEST_MS, "long tasks: %s" % tasks)

    def test_a_cycle_too_long_to_play_says_so(self):
        with LivePage(description(0.05, lowfreq=0.01), on_new_document=WATCH) as page:
            self.loaded_again(page)
            key = page.find('#keyboard .key[data-note="60"]')
            self.assertIn("longer than the page can play", key.get_attribute("title"))
            ActionChains(page.driver).click_and_hold(key).perform()
            said = wait_for(lambda: page.find("#keyboard .now").text, 10, "the note's words")
            ActionChains(page.driver).release().perform()
            self.assertIn("longer than the page can play", said)
            self.assertLessEqual(max(self.long_tasks(page), default=0), LONGEST_MS)


if __name__ == "__main__":
    unittest.main()
