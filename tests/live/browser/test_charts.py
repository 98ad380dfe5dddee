"""The charts explain themselves: the mindba line is labelled with where
it is drawn on the sample's scale, the map's colours and the keys' marks
have a legend, and the map draws each key's column at the frequencies
that key sounds, as its hover reading reads them."""
import re
import unittest

from selenium.webdriver.common.keys import Keys

from descriptions import FILTERED, SQUARISH
from live_page import LivePage


# The fundamental alone, centred on middle C over four octaves.
FUNDAMENTAL = """file fundmntl
voice Fundamental Wv 0 36 84
wave
sample 60 36 84
harmonic 1 0
"""

NUMBER = r"(-?\d+\.\d)"

# The keys' marks: the class a key takes, a property of its look, the
# part of the key that shows it, and a word of the legend's entry.
KEY_MARKS = [
    ("even", "background-color", None, "one sample"),
    ("odd", "background-color", None, "the next"),
    ("centre", "background-color", "::after", "centre key"),
    ("typed", "border-bottom-color", None, "computer's keys"),
    ("silent", "opacity", None, "silent"),
]

MARKS_SHOWN = """
return arguments[0].map(([mark, property, part]) => {
  const key = document.querySelector("#keyboard .key.white." + mark);
  const swatch = document.querySelector("#keyboard-legend .key-swatch." + mark);
  const look = (e) => e && getComputedStyle(e, part).getPropertyValue(property);
  return [look(key), look(swatch), swatch ? swatch.closest(".legend-item").textContent : ""];
});"""

# Down the middle of each given key's column of the map, a pixel row at
# a time: the hover reading's frequency, whether it reads a harmonic
# there, and the colour drawn there. The columns are found by the keys the
# reading names across the map.
MAP_COLUMNS = """
const canvas = document.getElementById("recipe-map");
const at = document.getElementById("recipe-at");
const box = canvas.getBoundingClientRect();
const scale = canvas.width / box.width;
const g = canvas.getContext("2d");
// Where the page takes the pointer to be, to read the pixel it reads.
let pointer = null;
canvas.addEventListener("mousemove", (e) => { pointer = [e.offsetX, e.offsetY]; });
const read = (x, y) => {
  canvas.dispatchEvent(new MouseEvent("mousemove", {clientX: box.left + x, clientY: box.top + y}));
  return at.textContent;
};
const columns = {};
for (let x = 0; x < box.width; x += 0.5) {
  const m = /^key \\S+ \\((\\d+)\\)/.exec(read(x, box.height / 2));
  if (m) (columns[m[1]] = columns[m[1]] || []).push(x);
}
return arguments[0].map((key) => {
  const xs = columns[key];
  const x = xs[Math.floor(xs.length / 2)];
  const rows = [];
  for (let y = 0; y < box.height; ++y) {
    const m = /^key [^,]*, ([\\d.]+) (k?Hz): (.*)$/.exec(read(x, y));
    if (!m) continue;
    const pixel = g.getImageData(Math.floor(pointer[0] * scale), Math.floor(pointer[1] * scale), 1, 1).data;
    rows.push([Number(m[1]) * (m[2] === "kHz" ? 1000 : 1), !m[3].endsWith("no harmonic"),
               Array.from(pixel.slice(0, 3))]);
  }
  return rows;
});"""


def spectrum_levels(page):
    return [float(b.get_attribute("data-level")) for b in page.find_all("#spectrum rect.bar")]


class ChartsExplainThemselves(unittest.TestCase):
    def test_the_mindba_line_is_labelled_with_where_it_falls_on_the_sample(self):
        with LivePage(FILTERED) as page:
            drawn = []
            for slope in ("-6", "-18"):
                if slope != "-6":
                    page.put_cursor(4)
                    page.type(Keys.BACKSPACE + slope[-2:])
                    page.wait_settled()
                line = page.find("#mindba-line")
                level = float(line.get_attribute("data-level"))
                label = page.find("#spectrum text.threshold").text
                said = re.fullmatch(r"mindba \(-48 dB before normalising\) at %s dB" % NUMBER, label)
                self.assertTrue(said, label)
                self.assertAlmostEqual(float(said.group(1)), level, delta=0.05)
                drawn.append(level)
            self.assertIn("lowpass 0 -18", page.editor_text())
            # Normalised, the threshold is not where the recipe puts it,
            # and it moves with the slope.
            self.assertGreater(abs(drawn[0] - -48), 0.5)
            self.assertGreater(abs(drawn[1] - drawn[0]), 0.5)

    def test_the_map_legend_names_its_levels_and_units(self):
        with LivePage(SQUARISH) as page:
            levels = spectrum_levels(page)
            self.assertEqual(len(levels), 3)
            legend = page.find("#recipe-legend").text
            said = re.search(r"%s dB\s*%s dB" % (NUMBER, NUMBER), legend)
            self.assertTrue(said, legend)
            self.assertAlmostEqual(float(said.group(1)), min(levels), delta=0.05)
            self.assertAlmostEqual(float(said.group(2)), max(levels), delta=0.05)
            self.assertIn("Hz", legend)
            self.assertIn("where a sample's keys end", legend)

    def test_the_keyboard_legend_shows_each_mark_as_the_keys_wear_it(self):
        with LivePage(FILTERED) as page:
            shown = page.driver.execute_script(MARKS_SHOWN, [m[:3] for m in KEY_MARKS])
            for (mark, prop, _, words), (on_key, in_legend, text) in zip(KEY_MARKS, shown):
                with self.subTest(mark):
                    self.assertTrue(on_key)
                    self.assertEqual(in_legend, on_key, prop)
                    self.assertIn(words, text)

    def test_each_key_column_is_drawn_at_the_frequencies_it_sounds(self):
        with LivePage(FUNDAMENTAL) as page:
            keys = [36, 48, 60, 72, 84]
            columns = page.driver.execute_script(MAP_COLUMNS, keys)
            for key, rows in zip(keys, columns):
                with self.subTest(key=key):
                    # Transposed from the centre key, middle C.
                    sounds = 440 * 2 ** ((key - 69) / 12)
                    lit = [hz for hz, harmonic, _ in rows if harmonic]
                    self.assertTrue(lit)
                    # The fundamental's band: half its frequency either
                    # side, give or take a pixel row.
                    self.assertGreater(min(lit), sounds * 0.5 / 1.06)
                    self.assertLess(max(lit), sounds * 1.5 * 1.06)
                    self.assertLess(min(lit), sounds)
                    self.assertGreater(max(lit), sounds)
                    # Drawn where the reading finds the harmonic, and only there.
                    empty = [colour for _, harmonic, colour in rows if not harmonic]
                    self.assertEqual(len(set(map(tuple, empty))), 1)
                    for hz, harmonic, colour in rows:
                        if harmonic:
                            self.assertNotEqual(colour, empty[0], "%.1f Hz" % hz)


if __name__ == "__main__":
    unittest.main()
