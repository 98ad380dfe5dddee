// The keyboard's cycles, made off the page's main thread: from a sample's
// harmonics (C_0 .. C_N, as the server's fit finds them in the stored
// points), one cycle of 2^k points whose point rate makes it the sampler's
// pitch, by one inverse transform. A cycle of a third of a hertz is a
// million points: seconds of work the page must not wait on.
"use strict";

const highestBufferRate = 768000;  // the highest point rate a buffer may have
const longestBuffer = 1 << 20;     // 4 MB a cycle: the page may hold dozens
const lowestBufferRate = 3000;     // the lowest a browser plays

// In place, radix 2; inverse without the 1 / n.
function fft(re, im, inverse) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = (inverse ? 2 : -2) * Math.PI / len;
    const half = len >> 1;
    for (let k = 0; k < half; k++) {
      const wr = Math.cos(a * k), wi = Math.sin(a * k);
      for (let s = k; s < n; s += len) {
        const t = s + half;
        const xr = re[t] * wr - im[t] * wi, xi = re[t] * wi + im[t] * wr;
        re[t] = re[s] - xr; im[t] = im[s] - xi;
        re[s] += xr; im[s] += xi;
      }
    }
  }
}

const powerOfTwoAtLeast = (n) => 2 ** Math.ceil(Math.log2(Math.max(2, n)));

// As many points a cycle as the highest rate allows: the player's
// interpolation between closely spaced points leaves only images some
// 50 dB or more below the harmonic they come from. Never so few that the
// top harmonic reaches half the buffer's rate, nor a rate a browser
// refuses.
function lengthFor(pitch, harmonics) {
  const ideal = 2 ** Math.floor(Math.log2(highestBufferRate / pitch));
  const least = Math.max(powerOfTwoAtLeast(2 * harmonics + 2), powerOfTwoAtLeast(lowestBufferRate / pitch));
  return Math.max(least, Math.min(ideal, longestBuffer));
}

self.onmessage = (e) => {
  const { id, harmonics: c, pitch } = e.data;
  const harmonics = c.length / 2 - 1;
  const length = lengthFor(pitch, harmonics);
  const re = new Float64Array(length), im = new Float64Array(length);
  for (let n = 0; n <= harmonics; n++) {
    re[n] += c[2 * n];
    im[n] += c[2 * n + 1];
    if (n > 0) {
      re[length - n] += c[2 * n];
      im[length - n] -= c[2 * n + 1];
    }
  }
  fft(re, im, true);
  const data = new Float32Array(length);
  for (let j = 0; j < length; j++) data[j] = re[j] / 32768;
  self.postMessage({ id, data, rate: pitch * length }, [data.buffer]);
};
