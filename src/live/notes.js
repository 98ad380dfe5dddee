// Notes, levels and numbers as the page writes them, and the one helper
// that makes SVG elements.
"use strict";

const noteNames = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// MIDI note 60 is C4, the sampler's middle C.
function noteName(n) { return noteNames[((n % 12) + 12) % 12] + (Math.floor(n / 12) - 1); }

function noteLabel(n) { return noteName(n) + " (" + n + ")"; }

function hertz(f) {
  if (!Number.isFinite(f)) return "—";
  return f >= 1000 ? (f / 1000).toFixed(f >= 10000 ? 1 : 2) + " kHz" : f.toFixed(2) + " Hz";
}

function svgElement(name, attributes) {
  const e = document.createElementNS("http://www.w3.org/2000/svg", name);
  for (const key in attributes) e.setAttribute(key, attributes[key]);
  return e;
}

// A step between ticks that gives about `count` of them over span.
function tickStep(span, count) {
  const raw = span / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) if (m * power >= raw) return m * power;
  return 10 * power;
}
