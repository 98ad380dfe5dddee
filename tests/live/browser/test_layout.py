"""The page on screens from 1024x768 to 2560x1440: however long the
description and its lines, the editor scrolls inside its own box and no
panel is drawn over another."""
import unittest

from live_page import LivePage

SIZES = [(1024, 768), (1280, 800), (1920, 1080), (2560, 1440)]

# What a musician looks at, each of which must be in sight of the others.
PANELS = ["#editor .CodeMirror", "#diagnostics-panel", "#waves-panel", "#spectrum", "#cycle",
          "#recipe-map", "#recipe-legend", "#keyboard", "#keyboard-legend"]

# 300 characters, read in pieces of 119 that each start with '#': a
# comment to the end, so the bank is still made.
PIECE = "# a comment read in pieces, each of which starts a comment line of its own"
PIECE = (PIECE + " " * 119)[:119]
LONG_COMMENT = (PIECE * 3)[:300]


def described(extra_lines):
    """A wave made with warnings enough to fill the diagnostics panel, the
    extra lines, and comments to 200 lines."""
    lines = ["file layout", "voice Layout Wv 0 36 84", "wave", "sample 60 36 84", "harmonic 1 0"]
    # Above half the point rate at the top key: kept, each with a warning.
    lines += ["harmonic %d -60" % n for n in range(30, 60)]
    lines += extra_lines
    lines += ["# line %d" % n for n in range(len(lines) + 1, 201)]
    return "\n".join(lines) + "\n"


RECTANGLES = """
return arguments[0].map((css) => {
  const r = document.querySelector(css).getBoundingClientRect();
  return [css, r.left, r.top, r.right, r.bottom];
});"""


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class LayoutOnAnyScreen(unittest.TestCase):
    def test_no_panel_is_drawn_over_another_on_any_screen(self):
        text = described([LONG_COMMENT])
        for width, height in SIZES:
            with self.subTest(window="%dx%d" % (width, height)), \
                    LivePage(text, window_size=(width, height)) as page:
                page.wait_settled()
                self.assertIn("Made", page.find("#status").text)
                self.assertEqual(len(page.find_all("#diagnostics li.warning")), 30)
                inner = page.driver.execute_script("return innerWidth")
                boxes = {css: box for css, *box in page.driver.execute_script(RECTANGLES, PANELS)}
                for css, (left, top, right, bottom) in boxes.items():
                    self.assertGreater(right - left, 0, css)
                    self.assertGreater(bottom - top, 0, css)
                    self.assertLess(left, inner, css)
                    self.assertGreater(right, 0, css)
                for i, a in enumerate(PANELS):
                    for b in PANELS[i + 1:]:
                        self.assertFalse(overlap(boxes[a], boxes[b]),
                                         "%s %s over %s %s" % (a, boxes[a], b, boxes[b]))
                # Nothing wider than the window: the page never scrolls sideways.
                self.assertLessEqual(page.driver.execute_script(
                    "return document.documentElement.scrollWidth"), inner)


if __name__ == "__main__":
    unittest.main()
