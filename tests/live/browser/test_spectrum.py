"""The selected sample's spectrum follows the description: a steeper
filter lowers every harmonic above the fundamental by what its slope says,
levels above 0 dB are drawn whole, the mindba threshold is the line no
harmonic is below, and by frequency the octaves are equally spaced."""
import math
import unittest

from selenium.webdriver.common.keys import Keys

from live_page import LivePage

# A lowpass with its corner on the fundamental: harmonic n at slope x log2(n).
FILTERED = """file filtered
option mindba -48
voice Filtered Wv 0 36 84
set
filter lowpass 0 -6
split 12
condition >= 1
"""

# A formant 12 dB up around 1 kHz: harmonics near it above 0 dB.
BOOSTED = """file boosted
voice Boosted Wv 0 36 84
set
formant cos 1000 12 1
split 12
condition >= 1
"""


def bars(page):
    """{harmonic number: (level, top of its bar, bar's x centre)} as drawn."""
    drawn = page.driver.execute_script("""
        return Array.from(document.querySelectorAll("#spectrum rect.bar"), (b) => [
          Number(b.dataset.number), Number(b.dataset.level),
          b.y.baseVal.value, b.x.baseVal.value + b.width.baseVal.value / 2]);""")
    return {n: (level, top, x) for n, level, top, x in drawn}


class SpectrumOnThePage(unittest.TestCase):
    def test_a_steeper_filter_lowers_the_drawn_levels_by_its_slope(self):
        with LivePage(FILTERED) as page:
            before = bars(page)
            self.assertGreater(len(before), 5)
            page.put_cursor(4)
            page.type(Keys.BACKSPACE + "18")
            page.wait_settled()
            self.assertIn("lowpass 0 -18", page.editor_text())
            after = bars(page)
            # Harmonics under -48 dB are left out: fewer of them now.
            self.assertLess(len(after), len(before))
            self.assertEqual(sorted(after), list(range(1, len(after) + 1)))
            for n, (level, top, _) in after.items():
                self.assertAlmostEqual(level, -18 * math.log2(n), places=6)
                self.assertAlmostEqual(level - before[n][0], -12 * math.log2(n), places=6)
                if n > 1:
                    self.assertGreater(top, before[n][1], "the bar of harmonic %d is lower" % n)
            # The threshold: its line below every bar's top, every level above it.
            line = page.find("#mindba-line")
            self.assertEqual(float(line.get_attribute("data-level")), -48)
            floor = float(line.get_attribute("y1"))
            for n, (level, top, _) in after.items():
                self.assertGreaterEqual(level, -48)
                self.assertLessEqual(top, floor)

    def test_levels_above_0_db_are_drawn_whole(self):
        with LivePage(BOOSTED) as page:
            drawn = bars(page)
            loudest = max(level for level, _, _ in drawn.values())
            self.assertGreater(loudest, 6)
            svg = page.find("#spectrum")
            self.assertGreaterEqual(float(svg.get_attribute("data-top")), loudest)
            for level, top, _ in drawn.values():
                self.assertGreaterEqual(top, 0)
            # The loudest bar is the tallest one.
            tallest = min(drawn.values(), key=lambda d: d[1])
            self.assertEqual(tallest[0], loudest)

    def test_by_frequency_octaves_are_equally_spaced(self):
        with LivePage(FILTERED) as page:
            by_number = bars(page)
            self.assertAlmostEqual(by_number[4][2] - by_number[2][2],
                                   2 * (by_number[2][2] - by_number[1][2]), places=3)
            page.find("#spectrum-by-frequency").click()
            by_frequency = bars(page)
            octave = by_frequency[2][2] - by_frequency[1][2]
            self.assertGreater(octave, 0)
            for n in (2, 4, 8):
                self.assertAlmostEqual(by_frequency[2 * n][2] - by_frequency[n][2], octave, places=3)


if __name__ == "__main__":
    unittest.main()
