// Notes and frequencies as the page writes them, and the one helper that
// makes SVG elements.

const noteNames = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// MIDI note 60 is C4, the sampler's middle C.
export function noteName(n) { return noteNames[((n % 12) + 12) % 12] + (Math.floor(n / 12) - 1); }

export function noteLabel(n) { return noteName(n) + " (" + n + ")"; }

export function hertz(f) {
  if (!Number.isFinite(f)) return "—";
  return f >= 1000 ? (f / 1000).toFixed(f >= 10000 ? 1 : 2) + " kHz" : f.toFixed(2) + " Hz";
}

export function svgElement(name, attributes) {
  const e = document.createElementNS("http://www.w3.org/2000/svg", name);
  for (const key in attributes) e.setAttribute(key, attributes[key]);
  return e;
}
