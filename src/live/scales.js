// The scales and ticks every chart shares: the spectrum, the stored cycle
// and the map across the keyboard read levels, frequencies and points the
// same way.

// The frequencies a chart spans: the lowest key's fundamental to half the
// sampler's point rate.
export const lowestHz = 16;
export const highestHz = 22050;

export function logScale(from, to, a, b) {
  const la = Math.log(from);
  const k = (b - a) / (Math.log(to) - la);
  return (v) => a + (Math.log(v) - la) * k;
}

export function linearScale(from, to, a, b) {
  const k = (b - a) / (to - from);
  return (v) => a + (v - from) * k;
}

// Tick marks at 1, 2 and 5 times each power of ten between from and to.
export function hertzTicks(from, to) {
  const ticks = [];
  for (let p = 1; p <= 100000; p *= 10)
    for (const m of [1, 2, 5]) if (m * p >= from && m * p <= to) ticks.push(m * p);
  return ticks;
}

// A step between ticks that gives about `count` of them over span.
export function tickStep(span, count) {
  const raw = span / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) if (m * power >= raw) return m * power;
  return 10 * power;
}
