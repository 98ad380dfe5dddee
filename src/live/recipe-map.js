// The recipe across the keyboard: for one wave, every sample's harmonics
// as a strip over the sample's keys, each harmonic at its frequency (log,
// 16 Hz to 22 kHz) and coloured by its level. A filter that follows the
// fundamental slopes up with the keys; a formant fixed in Hz stays level.
// Drawn pixel by pixel into one image: the full bank's thousands of
// harmonics per sample cost one pass over them and one over the pixels.
import { noteLabel, noteName, hertz } from "./notes.js";
import { hertzTicks, highestHz, logScale, lowestHz, tickStep } from "./scales.js";

const recipeBox = { left: 58, right: 86, top: 10, bottom: 34 };

// Dark violet through red and orange to pale yellow: quiet to loud.
const recipeStops = [[0, 0, 4], [87, 16, 110], [188, 55, 84], [249, 142, 9], [252, 255, 164]];
const recipeColours = (() => {
  const lut = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) {
    const t = (i / 255) * (recipeStops.length - 1);
    const k = Math.min(recipeStops.length - 2, Math.floor(t));
    const f = t - k;
    const c = recipeStops[k].map((v, j) => Math.round(v + (recipeStops[k + 1][j] - v) * f));
    lut[i] = (255 << 24) | (c[2] << 16) | (c[1] << 8) | c[0];  // RGBA bytes, little-endian
  }
  return lut;
})();
const recipeEmpty = (255 << 24) | (244 << 16) | (244 << 8) | 244;

function lutCss(i) {
  const v = recipeColours[i];
  return "rgb(" + (v & 255) + "," + ((v >> 8) & 255) + "," + ((v >> 16) & 255) + ")";
}

// What is under the pointer: filled by each drawing, read by the hover text.
let recipeShown = null;

export function showRecipeMap(answer, waveIndex) {
  const canvas = document.getElementById("recipe-map");
  const g = canvas.getContext("2d");
  const b = recipeBox;
  const w = canvas.width - b.left - b.right;
  const h = canvas.height - b.top - b.bottom;
  g.clearRect(0, 0, canvas.width, canvas.height);
  const wave = answer && answer.waves[waveIndex];
  document.getElementById("recipe-wave").textContent = wave ? wave.name : "—";
  canvas.dataset.wave = wave ? String(waveIndex) : "";
  canvas.dataset.samples = "0";
  canvas.dataset.harmonics = "0";
  recipeShown = null;
  const legendLow = document.getElementById("recipe-legend-low");
  const legendHigh = document.getElementById("recipe-legend-high");
  legendLow.textContent = legendHigh.textContent = "";
  if (!wave) return;
  const samples = wave.samples.map((i) => answer.samples[i])
      .filter((s) => s.harmonics && s.harmonics.numbers && s.harmonics.levels);

  // The colours span the levels the wave holds, loudest to quietest.
  let hi = -Infinity;
  let lo = Infinity;
  for (const s of samples)
    for (const level of s.harmonics.levels) {
      if (level > hi) hi = level;
      if (level < lo) lo = level;
    }
  if (!Number.isFinite(hi)) hi = 0;
  if (!(lo < hi)) lo = hi - 60;
  // The legend's scale: the map's colours, quiet at the left.
  legendLow.textContent = lo.toFixed(1) + " dB";
  legendHigh.textContent = hi.toFixed(1) + " dB";
  document.getElementById("recipe-legend-scale").style.background =
      "linear-gradient(to right, " + recipeStops.map((c) => "rgb(" + c.join(",") + ")").join(", ") + ")";
  const toIndex = 255 / (hi - lo);
  const yOf = logScale(lowestHz, highestHz, h, 0);
  const keyWidth = w / 128;

  // The sampler plays the stored cycle transposed: at key k, harmonic n
  // sounds at n x frequency x 2^((k - centre) / 12), the same harmonics an
  // equal number of rows higher for every semitone up. So each sample's
  // harmonics are laid out once in rows at its centre key, reaching as far
  // past the plot as its farthest key shifts them, and each key's column
  // reads those rows shifted by its own number of semitones.
  const rowsPerSemitone = h / (12 * Math.log2(highestHz / lowestHz));
  const shiftOf = (s, key) => Math.round((key - s.center) * rowsPerSemitone);
  const image = g.createImageData(w, h);
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(recipeEmpty);
  const strips = [];
  let drawn = 0;
  for (const s of samples) {
    const first = shiftOf(s, s.low);           // row 0 of the rows is this row at the centre key
    const count = h + shiftOf(s, s.high) - first;
    const rows = new Float32Array(count).fill(-Infinity);
    const { numbers, levels } = s.harmonics;
    const half = s.frequency / 2;
    for (let i = 0; i < numbers.length; ++i) {
      const f = numbers[i] * s.frequency;
      const level = levels[i];
      ++drawn;
      const r0 = Math.max(0, Math.floor(yOf(f + half)) - first);
      const r1 = Math.min(count - 1, Math.max(r0, Math.ceil(yOf(Math.max(f - half, half))) - 1 - first));
      for (let r = r0; r <= r1; ++r) if (level > rows[r]) rows[r] = level;
    }
    for (let key = Math.max(0, s.low); key <= Math.min(127, s.high); ++key) {
      const x0 = Math.round(key * keyWidth);
      const x1 = Math.min(w, Math.round((key + 1) * keyWidth));
      const from = shiftOf(s, key) - first;
      for (let r = 0; r < h; ++r) {
        const level = rows[r + from];
        if (level === -Infinity) continue;
        const colour = recipeColours[Math.max(0, Math.min(255, Math.round((level - lo) * toIndex)))];
        pixels.fill(colour, r * w + x0, r * w + x1);
      }
    }
    strips.push({ sample: s, rows, first });
  }
  g.putImageData(image, b.left, b.top);

  // Where each sample's keys end, then the axes and the level scale.
  g.strokeStyle = "rgba(255,255,255," + (keyWidth * 128 / Math.max(1, samples.length) > 12 ? 0.7 : 0.25) + ")";
  g.lineWidth = 1;
  g.beginPath();
  for (const s of samples) {
    const xe = b.left + Math.round((s.high + 1) * keyWidth) - 0.5;
    g.moveTo(xe, b.top);
    g.lineTo(xe, b.top + h);
  }
  g.stroke();
  g.strokeStyle = "#888";
  g.strokeRect(b.left - 0.5, b.top - 0.5, w + 1, h + 1);
  g.fillStyle = "#333";
  g.font = "11px sans-serif";
  g.textAlign = "center";
  for (let k = 0; k <= 120; k += 12) g.fillText(noteName(k), b.left + (k + 0.5) * keyWidth, b.top + h + 14);
  g.fillText("key", b.left + w / 2, b.top + h + 28);
  g.textAlign = "right";
  for (const f of hertzTicks(20, 20000)) g.fillText(f >= 1000 ? f / 1000 + "k" : String(f), b.left - 6, b.top + yOf(f) + 4);
  g.save();
  g.translate(12, b.top + h / 2);
  g.rotate(-Math.PI / 2);
  g.textAlign = "center";
  g.fillText("frequency (Hz)", 0, 0);
  g.restore();
  const lx = b.left + w + 18;
  for (let r = 0; r < h; ++r) {
    g.fillStyle = lutCss(Math.round(255 * (1 - r / (h - 1))));
    g.fillRect(lx, b.top + r, 14, 1);
  }
  g.fillStyle = "#333";
  g.textAlign = "left";
  const step = tickStep(hi - lo, 6);
  for (let v = Math.ceil(lo / step) * step; v <= hi; v += step)
    g.fillText(String(v), lx + 18, b.top + (1 - (v - lo) / (hi - lo)) * (h - 1) + 4);
  g.fillText("dB", lx, b.top + h + 14);

  canvas.dataset.samples = String(samples.length);
  canvas.dataset.harmonics = String(drawn);
  recipeShown = { strips, keyWidth, yOf, h, w, shiftOf };
}

// The key, frequency and level under the pointer, as words.
document.getElementById("recipe-map").addEventListener("mousemove", (e) => {
  const canvas = e.currentTarget;
  const at = document.getElementById("recipe-at");
  if (!recipeShown || !at) return;
  const scale = canvas.width / canvas.getBoundingClientRect().width;
  const px = e.offsetX * scale - recipeBox.left;
  const py = Math.floor(e.offsetY * scale - recipeBox.top);
  const key = Math.floor(px / recipeShown.keyWidth);
  if (key < 0 || key > 127 || py < 0 || py >= recipeShown.h) { at.textContent = ""; return; }
  const hz = Math.exp(Math.log(lowestHz) + (1 - py / recipeShown.h) * (Math.log(highestHz) - Math.log(lowestHz)));
  const strip = recipeShown.strips.find((t) => t.sample.low <= key && key <= t.sample.high);
  const level = strip ? strip.rows[py + recipeShown.shiftOf(strip.sample, key) - strip.first] : -Infinity;
  at.textContent = "key " + noteLabel(key) + ", " + hertz(hz) + ": " +
      (strip ? strip.sample.name + ", " + (level === -Infinity ? "no harmonic" : level.toFixed(1) + " dB") : "no sample");
});
