"""Each example on the live page: every wave and sample the server made
is listed, and the selected sample's spectrum, stored cycle and the map of
its wave's harmonics across the keyboard are drawn from the same answer."""
import glob
import os
import unittest

from live_page import EXAMPLES, LivePage, wait_for

# The page's own request for the text it shows, to compare against.
RENDER = """
const done = arguments[arguments.length - 1];
kalvoxServer.api("/render", {description: document.querySelector(".CodeMirror").CodeMirror.getValue(),
                             page: "test-reference", serial: 1})
  .then(kalvoxServer.answerOf)
  .then((r) => {
    // The numbers as plain lists, as the driver hands them back.
    for (const s of r.json.samples) {
      s.points = Array.from(r.int16(s.points));
      s.harmonics.numbers = Array.from(r.int32(s.harmonics.numbers));
      s.harmonics.levels = Array.from(r.float32(s.harmonics.levels));
    }
    return r.json;
  }).then(done, (e) => done({error: String(e)}));
"""

NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note(n):
    return "%s%d (%d)" % (NOTE_NAMES[n % 12], n // 12 - 1, n)


def hertz(f):
    if f >= 10000:
        return "%.1f kHz" % (f / 1000)
    return "%.2f kHz" % (f / 1000) if f >= 1000 else "%.2f Hz" % f


class ExamplesOnThePage(unittest.TestCase):
    def test_every_example_shows_its_waves_spectrum_cycle_and_map(self):
        examples = sorted(glob.glob(os.path.join(EXAMPLES, "*.txt")))
        self.assertGreaterEqual(len(examples), 3)
        for path in examples:
            with self.subTest(example=os.path.basename(path)):
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                with LivePage(text) as page:
                    self.check_page(page, text)

    def check_page(self, page, text):
        self.assertEqual(page.editor_text(), text)
        answer = page.driver.execute_async_script(RENDER)
        self.assertEqual(answer["status"], 0, answer.get("output"))
        self.assertIn("Made", page.find("#status").text)
        self.assertEqual(page.find_all("#diagnostics li"), [])

        # Every wave, and every sample under its wave, with its keys,
        # centre note and frequency.
        waves = page.find_all("#waves tbody.wave")
        self.assertEqual(len(waves), len(answer["waves"]))
        for body, wave in zip(waves, answer["waves"]):
            self.assertIn(wave["name"], body.find_element("css selector", "tr.wave-name").text)
            rows = body.find_elements("css selector", "tr.sample")
            self.assertEqual([int(r.get_attribute("data-sample")) for r in rows], wave["samples"])
            for row, i in zip(rows, wave["samples"]):
                s = answer["samples"][i]
                cells = [c.text for c in row.find_elements("css selector", "td")]
                self.assertEqual(cells[0], s["name"])
                self.assertIn("(%d–%d)" % (s["low"], s["high"]), cells[1])
                self.assertEqual(cells[2], note(s["center"]))
                self.assertEqual(cells[3], hertz(s["frequency"]))

        # The last sample of the last wave, selected by a click, is drawn.
        last = answer["waves"][-1]["samples"][-1]
        page.find('#waves tr.sample[data-sample="%d"]' % last).click()
        wait_for(lambda: "selected" in page.find(
            '#waves tr.sample[data-sample="%d"]' % last).get_attribute("class"))
        sample = answer["samples"][last]
        self.assertEqual(page.find("#spectrum-sample").text, sample["name"])
        bars = page.find_all("#spectrum rect.bar")
        self.assertEqual([(int(b.get_attribute("data-number")), float(b.get_attribute("data-level")))
                          for b in bars],
                         list(zip(sample["harmonics"]["numbers"], sample["harmonics"]["levels"])))
        line = page.find("#mindba-line")
        self.assertEqual(float(line.get_attribute("data-mindba")), answer["mindba"])
        self.assertEqual(float(line.get_attribute("data-level")), sample["harmonics"]["threshold"])
        self.assertEqual(int(page.find("#cycle").get_attribute("data-points")), len(sample["points"]))
        trace = page.find("#trace").get_attribute("points").split()
        self.assertEqual(len(trace), len(sample["points"]))

        # The map of the selected sample's wave holds all its samples, and
        # its pixels are not the empty background alone.
        wave_index = next(i for i, w in enumerate(answer["waves"]) if last in w["samples"])
        canvas = page.find("#recipe-map")
        self.assertEqual(canvas.get_attribute("data-wave"), str(wave_index))
        self.assertEqual(int(canvas.get_attribute("data-samples")),
                         len(answer["waves"][wave_index]["samples"]))
        self.assertEqual(int(canvas.get_attribute("data-harmonics")),
                         sum(len(answer["samples"][i]["harmonics"]["numbers"])
                             for i in answer["waves"][wave_index]["samples"]))
        colours = page.driver.execute_script("""
            const c = document.getElementById("recipe-map");
            const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            const seen = new Set();
            for (let i = 0; i < d.length; i += 4) seen.add(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);
            return seen.size;""")
        self.assertGreater(colours, 10)
        self.assertEqual(len(page.find_all("#keyboard")), 1)


if __name__ == "__main__":
    unittest.main()
