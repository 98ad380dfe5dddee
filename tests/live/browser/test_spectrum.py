"""The selected sample's spectrum follows the description: a steeper
filter lowers every harmonic above the fundamental by what its slope says,
and the bars are drawn at their levels; levels above 0 dB are drawn whole;
the mindba threshold is the line no harmonic is below; by frequency the
octaves are equally spaced."""
import math
import unittest

from selenium.webdriver.common.keys import Keys

from descriptions import FILTERED, SQUARISH
from live_page import LivePage


# The server gives levels to a thousandth of a dB.
ROUNDING = 0.0015


def bars(page):
    """{harmonic number: (level, top of its bar, its x centre)} as drawn."""
    drawn = page.driver.execute_script("""
        return Array.from(document.querySelectorAll("#spectrum rect.bar"), (b) => [
          Number(b.dataset.number), Number(b.dataset.level),
          b.y.baseVal.value, b.x.baseVal.value + b.width.baseVal.value / 2]);""")
    return {n: (level, top, x) for n, level, top, x in drawn}


class SpectrumOnThePage(unittest.TestCase):
    def assertDrawnAtTheirLevels(self, drawn):
        """Every bar's top on one straight line of level against height."""
        (l1, t1, _), *rest = sorted(drawn.values(), key=lambda d: d[0])
        slopes = [(t - t1) / (l - l1) for l, t, _ in rest if abs(l - l1) > 1]
        self.assertTrue(slopes)
        for s in slopes:
            self.assertLess(s, 0)
            self.assertAlmostEqual(s, slopes[0], delta=abs(slopes[0]) * 0.01)

    def test_a_steeper_filter_lowers_the_drawn_levels_by_its_slope(self):
        with LivePage(FILTERED) as page:
            before = bars(page)
            self.assertGreater(len(before), 5)
            page.put_cursor(4)
            page.type(Keys.BACKSPACE + "18")
            page.wait_settled()
            self.assertIn("lowpass 0 -18", page.editor_text())
            after = bars(page)
            # Harmonics more than 48 dB under the fundamental are left out.
            self.assertLess(len(after), len(before))
            self.assertEqual(sorted(after), list(range(1, len(after) + 1)))
            for drawn, slope in ((before, -6), (after, -18)):
                for n, (level, _, _) in drawn.items():
                    self.assertAlmostEqual(level - drawn[1][0], slope * math.log2(n),
                                           delta=ROUNDING, msg="harmonic %d" % n)
                self.assertDrawnAtTheirLevels(drawn)
            # The threshold: its line under every bar's top, 48 dB under
            # harmonic 1, which the recipe leaves at 0 dB.
            line = page.find("#mindba-line")
            self.assertEqual(float(line.get_attribute("data-mindba")), -48)
            self.assertAlmostEqual(float(line.get_attribute("data-level")), after[1][0] - 48,
                                   delta=ROUNDING)
            floor = float(line.get_attribute("y1"))
            for level, top, _ in after.values():
                self.assertGreaterEqual(level, after[1][0] - 48 - ROUNDING)
                self.assertLessEqual(top, floor)

    def test_levels_above_0_db_are_drawn_whole(self):
        with LivePage(SQUARISH) as page:
            drawn = bars(page)
            self.assertEqual(sorted(drawn), [1, 3, 5])
            loudest = drawn[1][0]
            self.assertGreater(loudest, 0.3)
            self.assertAlmostEqual(drawn[3][0] - loudest, -9.542, delta=ROUNDING)
            self.assertAlmostEqual(drawn[5][0] - loudest, -13.979, delta=ROUNDING)
            svg = page.find("#spectrum")
            self.assertGreaterEqual(float(svg.get_attribute("data-top")), loudest)
            self.assertDrawnAtTheirLevels(drawn)
            # Inside the plot, under its top edge, and the tallest bar.
            self.assertGreater(drawn[1][1], 0)
            self.assertEqual(min(drawn.values(), key=lambda d: d[1]), drawn[1])

    def test_by_frequency_octaves_are_equally_spaced(self):
        with LivePage(FILTERED) as page:
            by_number = bars(page)
            self.assertAlmostEqual(by_number[4][2] - by_number[2][2],
                                   2 * (by_number[2][2] - by_number[1][2]), delta=0.03)
            page.find("#spectrum-by-frequency").click()
            by_frequency = bars(page)
            octave = by_frequency[2][2] - by_frequency[1][2]
            self.assertGreater(octave, 0)
            for n in (2, 4, 8):
                # Positions are written to a hundredth of a pixel.
                self.assertAlmostEqual(by_frequency[2 * n][2] - by_frequency[n][2], octave, delta=0.03)


if __name__ == "__main__":
    unittest.main()
