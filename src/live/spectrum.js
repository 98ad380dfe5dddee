// The selected sample's spectrum: each harmonic's level in dB under the
// cycle's peak as a bar, over its harmonic number or (log) its frequency.
// The level axis always reaches the loudest harmonic, above 0 dB too, and
// down to the mindba threshold, drawn as a line: the recipe leaves out a
// harmonic quieter than it before the sample is normalised, so on this
// scale it lies wherever the sample's normalisation puts it.
import { hertz, svgElement } from "./notes.js";
import { hertzTicks, highestHz, linearScale, logScale, lowestHz, tickStep } from "./scales.js";

const spectrumBox = { width: 640, height: 280, left: 50, right: 14, top: 16, bottom: 36 };
// Up to this many harmonics, each bar is an element of its own that a test
// or the inspector can read; the pointer's reading serves for any number.
const barsOfTheirOwn = 1024;

// What the pointer reads: filled by each drawing. One reading for the whole
// plot rather than a tooltip on each of thousands of bars.
let spectrumShown = null;

function spectrumMessage(svg, text) {
  spectrumShown = null;
  svg.innerHTML = "";
  svg.appendChild(svgElement("text", { x: 20, y: 40, class: "empty" })).textContent = text;
  svg.dataset.harmonics = "0";
}

export function showSpectrum(sample, mindba, byFrequency) {
  const svg = document.getElementById("spectrum");
  document.getElementById("spectrum-sample").textContent = sample ? sample.name : "—";
  if (!sample) return spectrumMessage(svg, "No sample made.");
  const hs = sample.harmonics;
  if (!hs || !hs.numbers || !hs.levels) return spectrumMessage(svg, "This server sends no harmonics.");
  const b = spectrumBox;
  const numbers = hs.numbers;
  const levels = hs.levels;
  let loudest = -Infinity;
  let quietest = Infinity;
  let lastNumber = 1;
  for (let i = 0; i < levels.length; ++i) {
    if (levels[i] > loudest) loudest = levels[i];
    if (levels[i] < quietest) quietest = levels[i];
    if (numbers[i] > lastNumber) lastNumber = numbers[i];
  }
  if (levels.length === 0) loudest = quietest = 0;
  const floor = Number.isFinite(hs.threshold) ? hs.threshold : null;
  const top = Math.ceil(Math.max(0, loudest) / 6) * 6 + (loudest > 0 ? 3 : 0);
  const bottom = Math.floor(Math.min(quietest, floor === null ? quietest : floor) / 6) * 6 - 6;
  const y = linearScale(bottom, top, b.height - b.bottom, b.top);
  const x = byFrequency ? logScale(lowestHz, highestHz, b.left, b.width - b.right)
                        : linearScale(0.5, lastNumber + 0.5, b.left, b.width - b.right);
  const slot = byFrequency ? 1.5 : Math.max(0.6, ((b.width - b.left - b.right) / lastNumber) * 0.7);

  let out = "";
  // The level grid and its labels.
  const step = tickStep(top - bottom, 6);
  for (let v = Math.ceil(bottom / step) * step; v <= top; v += step) {
    out += '<line class="grid" x1="' + b.left + '" x2="' + (b.width - b.right) + '" y1="' + y(v) +
        '" y2="' + y(v) + '"/><text class="tick" x="' + (b.left - 4) + '" y="' + (y(v) + 4) +
        '" text-anchor="end">' + v + "</text>";
  }
  const ticks = byFrequency ? hertzTicks(lowestHz, highestHz) : [];
  if (!byFrequency) {
    const s = Math.max(1, tickStep(lastNumber, 8));
    for (let n = s === 1 ? 1 : s; n <= lastNumber; n += s) ticks.push(n);
  }
  for (const t of ticks) {
    out += '<text class="tick" x="' + x(t) + '" y="' + (b.height - b.bottom + 14) +
        '" text-anchor="middle">' + (byFrequency && t >= 1000 ? t / 1000 + "k" : t) + "</text>";
  }
  out += '<text class="axis" x="' + (b.width - b.right) + '" y="' + (b.height - 4) +
      '" text-anchor="end">' + (byFrequency ? "frequency (Hz)" : "harmonic number") + "</text>" +
      '<text class="axis" x="4" y="' + (b.top - 4) + '">dB</text>';
  const base = y(bottom);
  const barAt = (i) => {
    const f = numbers[i] * sample.frequency;
    return byFrequency ? x(Math.min(Math.max(f, lowestHz), highestHz)) : x(numbers[i]);
  };
  if (numbers.length <= barsOfTheirOwn) {
    for (let i = 0; i < numbers.length; ++i) {
      const at = barAt(i);
      const yl = y(levels[i]);
      out += '<rect class="bar" x="' + (at - slot / 2).toFixed(2) + '" y="' + yl.toFixed(2) + '" width="' +
          slot.toFixed(2) + '" height="' + Math.max(0.5, base - yl).toFixed(2) + '" data-number="' +
          numbers[i] + '" data-level="' + levels[i] + '"/>';
    }
  } else {
    // More bars than the plot has pixels across: one path of strokes, one a
    // harmonic, which the browser lays out as a single shape.
    const strokes = new Array(numbers.length);
    for (let i = 0; i < numbers.length; ++i) {
      const yl = y(levels[i]);
      strokes[i] = "M" + barAt(i).toFixed(1) + " " + base.toFixed(1) + "V" + Math.min(base - 0.5, yl).toFixed(1);
    }
    out += '<path class="bars" stroke-width="' + slot.toFixed(2) + '" d="' + strokes.join("") + '"/>';
  }
  out += '<line class="zero" x1="' + b.left + '" x2="' + (b.width - b.right) + '" y1="' + y(0) +
      '" y2="' + y(0) + '"/>';
  // Labelled with the recipe's threshold and with where it falls on this
  // sample's scale, which the sample's normalisation moves with each edit.
  if (floor !== null) {
    out += '<line id="mindba-line" x1="' + b.left + '" x2="' + (b.width - b.right) + '" y1="' + y(floor) +
        '" y2="' + y(floor) + '" data-level="' + floor + '" data-mindba="' + mindba + '"/>' +
        '<text class="threshold" x="' + (b.width - b.right - 4) + '" y="' + (y(floor) - 4) +
        '" text-anchor="end">mindba (' + mindba + " dB before normalising) at " + floor.toFixed(1) + " dB</text>";
  }
  svg.innerHTML = out;
  spectrumShown = { sample, x, byFrequency };
  svg.dataset.harmonics = String(numbers.length);
  svg.dataset.top = String(top);
  svg.dataset.bottom = String(bottom);
}

// The harmonic nearest the pointer, as words above the plot.
document.getElementById("spectrum").addEventListener("mousemove", (e) => {
  const at = document.getElementById("spectrum-at");
  if (!spectrumShown) { at.textContent = ""; return; }
  const svg = e.currentTarget;
  const px = e.offsetX * (spectrumBox.width / svg.getBoundingClientRect().width);
  const { sample, x, byFrequency } = spectrumShown;
  const { numbers, levels } = sample.harmonics;
  let best = -1;
  for (let i = 0; i < numbers.length; ++i) {
    const xi = x(byFrequency ? numbers[i] * sample.frequency : numbers[i]);
    if (best < 0 || Math.abs(xi - px) < Math.abs(x(byFrequency ? numbers[best] * sample.frequency : numbers[best]) - px)) best = i;
  }
  at.textContent = best < 0 ? "" : "harmonic " + numbers[best] + ", " + hertz(numbers[best] * sample.frequency) +
      ": " + levels[best].toFixed(2) + " dB";
});
