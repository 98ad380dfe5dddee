"""What the page's keyboard plays, heard as a listener hears it.

Each note is rendered by the page's own keyboard code (the graph its keys
play through, into an offline context) from a bank the running kalvox-live
made of a description, and its spectrum is compared with the description:
the pitch the sampler gives the key, the harmonics' levels, and nothing else
anywhere in the spectrum.

Run:  KALVOX_LIVE_BIN=build/kalvox-live /usr/bin/python3 -m unittest discover -s tests/live/browser
      (or ctest --test-dir build -R live_browser)
"""

import base64
import math
import time
import unittest

import numpy as np
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from live_page import LivePage


POINT_RATE = 44100
SECONDS = 3.2          # rendered; the analysis skips the attack
ANALYSED = 1 << 17     # points analysed: about 3 s
SKIP = 4410            # 0.1 s of attack left out
HARMONIC_TOLERANCE_DB = 0.5
# Everything between the harmonics stays below this, re the loudest
# harmonic: the images of the player's linear interpolation between the
# cycle's points (at 384,000 points per second or more, at most (f / R)^2 of
# a harmonic at f) and the 16-bit rounding of the stored points lie below.
FLOOR_DB = -80.0
# As a key goes down and comes up, nothing more than 1 kHz from the note
# rises above this, re the note: the rise and fall are smooth.
CLICK_DB = -60.0


def description_of(samples):
    """A one-wave voice over the whole keyboard: (centre, low, high,
    [(harmonic, level dB, phase)], and the centre key's frequency when the
    description gives one) per sample."""
    lines = ["file audio", "voice Audio Or 0 0 127", "wave"]
    for centre, low, high, harmonics, *frequency in samples:
        lines.append(" ".join(["sample %d %d %d" % (centre, low, high)] + ["%g" % f for f in frequency]))
        lines += ["harmonic %d %g %g" % h for h in harmonics]
    return "\n".join(lines) + "\n"


def saw(last):
    return [(n, -20 * math.log10(n), 0) for n in range(1, last + 1)]


SINE = [(1, 0, 0)]
FEW = [(1, 0, 0), (2, -6, 0), (3, -12, 0.25), (5, -20, 0.5), (8, -30, 0)]

# The saws go up to the last harmonic below 22050 Hz at the top of their
# ranges, where the treble is densest.
SAMPLES = {
    "sine": [(24, 0, 35, SINE), (60, 36, 83, SINE), (96, 84, 127, SINE)],
    "few": [(48, 36, 71, FEW)],
    "saw": [(36, 30, 40, saw(267)), (60, 55, 64, saw(66))],
    "cosine": [(60, 0, 127, [(1, 0, 0.25)])],
    # Frequencies of their own, not the centre key's: cycles of exactly
    # 100 and 112.5 points.
    "tuned": [(60, 48, 66, FEW, 441), (72, 67, 84, FEW, 392)],
}
DESCRIPTIONS = {name: description_of(samples) for name, samples in SAMPLES.items()}

# (description, key, how many harmonics to hold to their levels)
NOTES = [
    ("sine", 60, 1),    # centre
    ("sine", 67, 1),    # above the centre
    ("sine", 50, 1),    # below
    ("sine", 0, 1),     # the lowest note, 24 semitones under its centre
    ("sine", 127, 1),   # the highest, 31 over
    ("sine", 24, 1),    # a low centre: 1348.5 points a cycle
    ("few", 48, 5),
    ("few", 55, 5),
    ("few", 36, 5),
    ("few", 71, 5),
    ("saw", 60, 12),
    ("saw", 64, 12),
    ("saw", 55, 12),
    ("saw", 36, 12),
    ("saw", 30, 12),
    ("saw", 40, 12),
    ("tuned", 60, 5),
    ("tuned", 48, 5),
    ("tuned", 72, 5),
    ("tuned", 84, 5),
]

RENDER = """
const [description, key, seconds, rate, heldFor, done] = arguments;
const source = {page: "audio-test", serial: Date.now()};
kalvoxServer.api("/render", Object.assign({description}, source))
  .then(kalvoxServer.answerOf)
  .then((r) => {
    const answer = r.json;
    answer.samples.forEach((s, i) => { s.index = i; s.points = r.int16(s.points); });
    const wave = answer.waves[0];
    const sample = wave.samples.map((i) => answer.samples[i]).find((s) => s.low <= key && key <= s.high);
    return kalvoxKeyboard.renderNote(source, sample, key, seconds, rate, heldFor === null ? undefined : heldFor).then((points) => {
      const bytes = new Uint8Array(points.buffer, points.byteOffset, points.byteLength);
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      done({center: sample.center, frequency: sample.frequency, points: btoa(text)});
    });
  })
  .catch((e) => done({error: String(e)}));
"""


def sampler_period(centre, frequency=None):
    """The cycle the bank stores for a centre key: its period at the
    frequency the description gives or else at the key's equal-tempered
    one, to the 64th of a point."""
    frequency = frequency or 440 * 2 ** ((centre - 69) / 12)
    return round(64 * POINT_RATE / frequency) / 64


def blackman_harris(n):
    t = 2 * np.pi * np.arange(n) / n
    return 0.35875 - 0.48829 * np.cos(t) + 0.14128 * np.cos(2 * t) - 0.01168 * np.cos(3 * t)


def amplitude_at(windowed, frequency):
    """The amplitude of a sine at that frequency in points already windowed
    (by a window of sum len(points) * 0.35875, Blackman-Harris's)."""
    turns = np.exp(np.arange(len(windowed)) * (-2j * np.pi * frequency / POINT_RATE))
    return abs(np.dot(windowed, turns)) * 2 / (0.35875 * len(windowed))


# The spectrum that finds a peak to start from, sampled this many times
# more finely than the points' own bins: within one of its bins of the
# peak, the window's main lobe falls away on both sides.
PADDING = 16


def peak_near(windowed, guess):
    """The frequency of the spectral peak within 50 cents of the guess,
    found to a thousandth of a cent by golden section, starting from the
    finely sampled spectrum's highest bin there."""
    n = PADDING * len(windowed)
    bins = np.fft.rfftfreq(n, 1 / POINT_RATE)
    spectrum = np.abs(np.fft.rfft(windowed, n))
    near = np.flatnonzero((bins >= guess * 2 ** (-50 / 1200)) & (bins <= guess * 2 ** (50 / 1200)))
    best = bins[near[np.argmax(spectrum[near])]]
    lo, hi = best - (bins[1] - bins[0]), best + (bins[1] - bins[0])
    g = (math.sqrt(5) - 1) / 2
    while hi - lo > guess * 1e-7:
        a, b = hi - g * (hi - lo), lo + g * (hi - lo)
        if amplitude_at(windowed, a) > amplitude_at(windowed, b):
            hi = b
        else:
            lo = a
    return (lo + hi) / 2


class PlayedNotes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = LivePage(DESCRIPTIONS["sine"]).__enter__()
        cls.browser = cls.page.driver
        cls.browser.set_script_timeout(120)
        WebDriverWait(cls.browser, 30).until(
            lambda b: b.execute_script("return typeof kalvoxKeyboard === 'object'"))

    @classmethod
    def tearDownClass(cls):
        cls.page.__exit__(None, None, None)

    def render(self, name, key, seconds=SECONDS, held_for=None):
        got = self.browser.execute_async_script(RENDER, DESCRIPTIONS[name], key, seconds, POINT_RATE,
                                                held_for)
        self.assertNotIn("error", got, got.get("error"))
        points = np.frombuffer(base64.b64decode(got["points"]), dtype=np.float32).astype(float)
        return got, points

    def test_notes_sound_at_the_samplers_pitch_with_the_described_harmonics_alone(self):
        for name, key, held in NOTES:
            with self.subTest(description=name, key=key):
                sample, y = self.render(name, key)
                centre, _, _, harmonics, *frequency = next(
                    s for s in SAMPLES[name] if s[0] == sample["center"])
                period = sampler_period(centre, *frequency)
                self.assertAlmostEqual(sample["frequency"], POINT_RATE / period, delta=1e-9)
                pitch = POINT_RATE / period * 2 ** ((key - centre) / 12)

                y = y[SKIP:SKIP + ANALYSED]
                self.assertEqual(len(y), ANALYSED)
                window = blackman_harris(ANALYSED)
                windowed = y * window
                measured = peak_near(windowed, pitch)
                cents = 1200 * math.log2(measured / pitch)
                self.assertLess(abs(cents), 1.0, "%.2f Hz played, %.2f Hz wanted" % (measured, pitch))

                described = {n: level for n, level, _ in harmonics}
                top = 20 * math.log10(amplitude_at(windowed, pitch))
                for n in sorted(described)[:held]:
                    level = 20 * math.log10(amplitude_at(windowed, n * measured)) - top
                    self.assertLess(abs(level - (described[n] - described[1])), HARMONIC_TOLERANCE_DB,
                                    "harmonic %d at %.2f dB, described %.2f dB" %
                                    (n, level, described[n] - described[1]))

                # The whole spectrum: outside the described harmonics' main
                # lobes (4 bins of this window each side), nothing.
                spectrum = np.abs(np.fft.rfft(windowed)) * 2 / np.sum(window)
                loudest = spectrum.max()
                bins = np.fft.rfftfreq(ANALYSED, 1 / POINT_RATE)
                width = 4 * POINT_RATE / ANALYSED
                quiet = np.ones(len(bins), bool)
                for n in described:
                    quiet &= np.abs(bins - n * measured) > width
                quiet &= bins > width  # the start of the note is left in the analysis
                worst = int(np.argmax(np.where(quiet, spectrum, 0)))
                worst_db = 20 * math.log10(spectrum[worst] / loudest + 1e-300)
                self.assertLess(worst_db, FLOOR_DB, "%.1f dB at %.1f Hz between the harmonics" %
                                (worst_db, bins[worst]))

    def test_a_note_starts_and_ends_without_a_click(self):
        # A cosine starts at its peak: without a rise it would start with a
        # step, heard as a click, spread across the spectrum.
        held = 0.5
        for key in (36, 60, 96):
            with self.subTest(key=key):
                sample, y = self.render("cosine", key, seconds=1.0, held_for=held)
                pitch = POINT_RATE / sampler_period(sample["center"]) * 2 ** ((key - sample["center"]) / 12)
                before = np.zeros(POINT_RATE)  # the silence before the key
                y = np.concatenate([before, y])
                full = np.abs(y[len(before) + 4410:len(before) + 20000]).max()
                window = blackman_harris(4096)
                bins = np.fft.rfftfreq(4096, 1 / POINT_RATE)
                for moment in (0, held):
                    middle = len(before) + int(moment * POINT_RATE)
                    spectrum = np.abs(np.fft.rfft(y[middle - 2048:middle + 2048] * window)) * 2 / np.sum(window)
                    splash = spectrum[np.abs(bins - pitch) > 1000].max()
                    self.assertLess(20 * math.log10(splash / full), CLICK_DB,
                                    "a click at %.1f s" % moment)
                # and then silence: the note has ended
                self.assertEqual(np.abs(y[len(before) + int((held + 0.1) * POINT_RATE):]).max(), 0)


# A MIDI keyboard as the browser would hand it over, one input whose
# messages the test sends; put in place before the page's scripts run.
MIDI_STAND_IN = """
window.midiStandIn = { input: { onmidimessage: null }, asked: 0 };
Object.defineProperty(navigator, "requestMIDIAccess", { value: () => {
  midiStandIn.asked++;
  return Promise.resolve({ inputs: new Map([["keys", midiStandIn.input]]), onstatechange: null });
}});
"""

FOCUS_KEYBOARD = "document.getElementById('keyboard').focus()"
FOCUS_EDITOR = ("(document.querySelector('.CodeMirror textarea') ||"
                " document.getElementById('editor')).focus()")


class KeysOnThePage(unittest.TestCase):
    """The page's keys sound, name their note and stop; the description's
    text plays nothing."""

    @classmethod
    def setUpClass(cls):
        cls.page = LivePage(DESCRIPTIONS["few"]).__enter__()
        cls.browser = cls.page.driver
        cls.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": MIDI_STAND_IN})
        # The address kalvox-live printed, opened again: the page took its
        # token out of the address bar, so a reload would have none.
        cls.browser.get(cls.page.url)
        cls.wait_keys(cls.browser)

    @staticmethod
    def wait_keys(browser):
        """Until the keyboard holds the description's sample."""
        WebDriverWait(browser, 30).until(lambda b: b.execute_script(
            "return document.querySelectorAll('#keyboard .key').length === 128 &&"
            " !document.querySelector('#keyboard .key[data-note=\"48\"]').classList.contains('silent')"))

    @classmethod
    def tearDownClass(cls):
        cls.page.__exit__(None, None, None)

    def shown(self):
        return self.browser.execute_script("return document.querySelector('#keyboard .now').textContent")

    def level(self):
        return self.browser.execute_script("return kalvoxKeyboard.level()")

    def settled_level(self, test):
        WebDriverWait(self.browser, 5, 0.05).until(lambda b: test(self.level()))
        time.sleep(0.1)
        return self.level()

    def computer_key(self, keys):
        """The keys, then the last one held, with the keyboard in focus."""
        def press():
            self.browser.execute_script(FOCUS_KEYBOARD)
            if keys[:-1]:
                ActionChains(self.browser).send_keys(keys[:-1]).perform()
            ActionChains(self.browser).key_down(keys[-1]).perform()
        return press, lambda: ActionChains(self.browser).key_up(keys[-1]).perform()

    def screen_key(self, note):
        key = lambda: self.browser.find_element(By.CSS_SELECTOR, '#keyboard .key[data-note="%d"]' % note)
        def press():
            self.browser.execute_script("arguments[0].scrollIntoView({inline: 'center'})", key())
            ActionChains(self.browser).click_and_hold(key()).perform()
        return press, lambda: ActionChains(self.browser).release().perform()

    def midi_key(self, note, velocity):
        return lambda: self.midi(0x90, note, velocity), lambda: self.midi(0x80, note, 0)

    def midi(self, *data):
        """A message from the MIDI keyboard, connected by its button first."""
        if self.browser.execute_script("return midiStandIn.asked") == 0:
            self.browser.find_element(By.XPATH, "//div[@id='keyboard']//button[contains(., 'MIDI')]").click()
            WebDriverWait(self.browser, 5).until(lambda b: b.execute_script(
                "return midiStandIn.input.onmidimessage !== null"))
        self.browser.execute_script("midiStandIn.input.onmidimessage({data: arguments[0]})", list(data))

    def test_a_key_sounds_names_its_note_and_stops(self):
        # z is C3 at first; = raises the two rows an octave, - lowers them.
        ways = [("z", self.computer_key("z"), 48), ("h", self.computer_key("h"), 56),
                ("q", self.computer_key("q"), 60), ("= z", self.computer_key("=z"), 60),
                ("- z", self.computer_key("-z"), 48), ("the C4 on screen", self.screen_key(60), 60),
                ("MIDI note 60", self.midi_key(60, 100), 60), ("MIDI note 71", self.midi_key(71, 100), 71)]
        for way, (press, let_go), note in ways:
            with self.subTest(way=way):
                pitch = POINT_RATE / sampler_period(48) * 2 ** ((note - 48) / 12)
                press()
                try:
                    WebDriverWait(self.browser, 5, 0.05).until(lambda b: self.shown() != "")
                    text = self.shown()
                    names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
                    self.assertIn("%s%d " % (names[note % 12], note // 12 - 1), text)
                    self.assertIn("note %d " % note, text)
                    self.assertIn("%.2f Hz" % pitch, text)
                    self.settled_level(lambda v: v > 0.02)
                finally:
                    let_go()
                WebDriverWait(self.browser, 5, 0.05).until(lambda b: self.shown() == "")
                self.settled_level(lambda v: v < 1e-4)

    def test_keys_held_together_sound_together(self):
        first, second = self.computer_key("z"), self.computer_key("c")
        first[0]()
        try:
            one = self.settled_level(lambda v: v > 0.02)
            second[0]()
            try:
                two = self.settled_level(lambda v: v > one * 1.2)
                self.assertIn("note 52 ", self.shown())
            finally:
                second[1]()
            # the first still sounds, and is named again
            self.assertLess(abs(self.settled_level(lambda v: v < two * 0.9) / one - 1), 0.2)
            self.assertIn("note 48 ", self.shown())
        finally:
            first[1]()
        self.settled_level(lambda v: v < 1e-4)

    def test_a_softer_midi_key_sounds_softer(self):
        levels = []
        for velocity in (127, 40):
            press, let_go = self.midi_key(60, velocity)
            press()
            try:
                levels.append(self.settled_level(lambda v: v > 0.001))
            finally:
                let_go()
            self.settled_level(lambda v: v < 1e-4)
        self.assertLess(levels[1], 0.5 * levels[0])

    def test_the_sustain_pedal_holds_a_key_let_go_until_it_rises(self):
        press, let_go = self.midi_key(62, 100)
        self.midi(0xB0, 64, 127)
        press()
        try:
            held = self.settled_level(lambda v: v > 0.02)
            let_go()
            time.sleep(0.3)
            self.assertGreater(self.level(), 0.8 * held)
            self.assertIn("note 62 ", self.shown())
        finally:
            self.midi(0xB0, 64, 0)
        self.settled_level(lambda v: v < 1e-4)
        self.assertEqual(self.shown(), "")

    def test_keys_typed_into_the_description_play_nothing(self):
        self.browser.execute_script(FOCUS_EDITOR)
        ActionChains(self.browser).key_down("z").perform()
        try:
            time.sleep(0.3)
            self.assertEqual(self.shown(), "")
            self.assertLess(self.level(), 1e-4)
        finally:
            ActionChains(self.browser).key_up("z").send_keys(Keys.BACKSPACE).perform()
            self.wait_keys(self.browser)


if __name__ == "__main__":
    unittest.main()
