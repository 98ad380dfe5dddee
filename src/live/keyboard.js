// The keyboard under the page: the selected wave's samples played as the
// sampler plays them, from the on-screen keys, the computer's keys or a
// MIDI keyboard, each key by the sample whose key range covers it.
//
// The sampler reads a sample's stored cycle at 44100 points per second at
// its centre key and faster or slower by equal-tempered semitones around
// it. The cycle is `period` points long, a whole number of 64ths of a
// point, so the centre key sounds at exactly 44100 / period Hz. A player
// that loops whole points cannot hold that period, and reading the stored
// points between themselves adds images of every harmonic between the
// harmonics. So the cycle is taken apart into its harmonics (the stored
// points are a band-limited sum of them, read past the cycle's fractional
// end), and made again as one cycle of many whole points: a buffer whose
// own point rate is period-exact, 2^k points of one cycle at 44100 / period
// times 2^k points per second. Looped whole and transposed by the
// playback rate, it sounds at the sampler's pitch, and the player's
// interpolation between its closely spaced points leaves only images some
// 50 dB or more below the harmonic they come from.
"use strict";

window.kalvoxKeyboard = (() => {
  const pointRate = 44100;
  const highestBufferRate = 768000;  // the highest point rate a buffer may have
  const attack = 0.005;              // seconds: no click as a note starts
  const release = 0.06;              // seconds: nor as it ends
  const voiceGain = 0.25;            // room for a few notes at full scale

  // Note names are the page's own (notes.js), the same in every panel.
  const isBlack = (n) => [1, 3, 6, 8, 10].includes(n % 12);

  // ---- The stored cycle's harmonics -------------------------------------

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

  // e^(2 pi i r / period) with r reduced to one turn first, so that the
  // angle keeps its precision far along a long cycle.
  function turn(r, period, out, at) {
    const a = 2 * Math.PI * ((r - period * Math.floor(r / period)) / period);
    out[at] = Math.cos(a);
    out[at + 1] = Math.sin(a);
  }

  // C_-N .. C_N with point i = sum of C_n e^(2 pi i n i / period): the least
  // squares fit to all the stored points, the two past the cycle's end
  // included, solved by conjugate gradients. The normal equations' matrix
  // is Toeplitz, G[m][n] = sum over i of e^(2 pi i (n - m) i / period), so
  // it is applied as a convolution; a small ridge keeps what whole points
  // cannot see (a harmonic at half their rate) at zero.
  function harmonicsOf(points, period) {
    const m = points.length;
    const harmonics = Math.floor(period / 2);
    const count = 2 * harmonics + 1;
    const size = powerOfTwoAtLeast(2 * count);
    const w = new Float64Array(2);

    // The right side: b_n = sum of x_i e^(-2 pi i n i / period).
    const b = new Float64Array(2 * count);
    for (let n = 0; n <= harmonics; n++) {
      let sr = 0, si = 0;
      turn(n, period, w, 0);
      const stepR = w[0], stepI = -w[1];
      let cr = 1, ci = 0;
      for (let i = 0; i < m; i++) {
        if (i % 64 === 0) { turn(n * i, period, w, 0); cr = w[0]; ci = -w[1]; }
        sr += points[i] * cr;
        si += points[i] * ci;
        const r = cr * stepR - ci * stepI;
        ci = cr * stepI + ci * stepR;
        cr = r;
      }
      b[2 * (harmonics + n)] = sr; b[2 * (harmonics + n) + 1] = si;
      b[2 * (harmonics - n)] = sr; b[2 * (harmonics - n) + 1] = -si;
    }

    // The kernel h[e] = conj(S(e)), S(d) = sum over i of e^(2 pi i d i / period).
    const kr = new Float64Array(size), ki = new Float64Array(size);
    const e1 = new Float64Array(2), em = new Float64Array(2), emm = new Float64Array(2);
    for (let d = -2 * harmonics; d <= 2 * harmonics; d++) {
      let sr = m, si = 0;
      const whole = d / period;
      if (d !== 0 && Math.abs(whole - Math.round(whole)) > 1e-12) {
        // (w^(dm) - 1) / (w^d - 1) = e^(i pi d (m - 1) / period) sin(pi d m / period) / sin(pi d / period)
        turn(d * (m - 1), 2 * period, emm, 0);
        turn(d * m, 2 * period, em, 0);
        turn(d, 2 * period, e1, 0);
        const ratio = em[1] / e1[1];
        sr = emm[0] * ratio;
        si = emm[1] * ratio;
      }
      const at = (d % size + size) % size;
      kr[at] = sr;
      ki[at] = -si;
    }
    fft(kr, ki, false);

    const ridge = 1e-5 * m;
    const ur = new Float64Array(size), ui = new Float64Array(size);
    function apply(u, out) {
      ur.fill(0); ui.fill(0);
      for (let k = 0; k < count; k++) { ur[k] = u[2 * k]; ui[k] = u[2 * k + 1]; }
      fft(ur, ui, false);
      for (let j = 0; j < size; j++) {
        const r = ur[j] * kr[j] - ui[j] * ki[j];
        ui[j] = ur[j] * ki[j] + ui[j] * kr[j];
        ur[j] = r;
      }
      fft(ur, ui, true);
      for (let k = 0; k < count; k++) {
        out[2 * k] = ur[k] / size + ridge * u[2 * k];
        out[2 * k + 1] = ui[k] / size + ridge * u[2 * k + 1];
      }
    }
    const dot = (u, v) => { let s = 0; for (let j = 0; j < u.length; j++) s += u[j] * v[j]; return s; };

    const c = new Float64Array(2 * count);
    const r = Float64Array.from(b);
    const p = Float64Array.from(b);
    const gp = new Float64Array(2 * count);
    let rr = dot(r, r);
    const enough = 1e-18 * rr;
    for (let step = 0; step < 200 && rr > enough; step++) {
      apply(p, gp);
      const alpha = rr / dot(p, gp);
      for (let j = 0; j < c.length; j++) { c[j] += alpha * p[j]; r[j] -= alpha * gp[j]; }
      const next = dot(r, r);
      const beta = next / rr;
      rr = next;
      for (let j = 0; j < p.length; j++) p[j] = r[j] + beta * p[j];
    }
    return { harmonics, c };
  }

  // The sample's cycle length: from the answer, or from the frequency
  // that it gives, known there to the 64th of a point that the bank keeps.
  function periodOf(sample) {
    if (typeof sample.period === "number") return sample.period;
    return Math.round(64 * pointRate / sample.frequency) / 64;
  }

  // kalvox made the points at the centre key's own frequency unless the
  // description gave another; that frequency's period is the one that
  // rounds to the stored period. Any other is known only to the 64th.
  function madePeriod(sample, period) {
    const own = pointRate / (440 * 2 ** ((sample.center - 69) / 12));
    return Math.round(own * 64) === Math.round(period * 64) ? own : period;
  }

  // One cycle of 2^k points whose point rate makes it the sampler's pitch.
  function makeCycle(sample) {
    const period = periodOf(sample);
    const { harmonics, c } = harmonicsOf(sample.points, madePeriod(sample, period));
    const pitch = pointRate / period;
    const length = 2 ** Math.floor(Math.log2(highestBufferRate / pitch));
    const re = new Float64Array(length), im = new Float64Array(length);
    for (let n = -harmonics; n <= harmonics; n++) {
      const at = (n + length) % length;
      re[at] = c[2 * (n + harmonics)];
      im[at] = c[2 * (n + harmonics) + 1];
    }
    fft(re, im, true);
    const data = new Float32Array(length);
    for (let j = 0; j < length; j++) data[j] = re[j] / 32768;
    const buffer = new AudioBuffer({ numberOfChannels: 1, length, sampleRate: pitch * length });
    buffer.copyToChannel(data, 0);
    return buffer;
  }

  // Cycles already made, by what makes them: a re-render of an unchanged
  // sample costs nothing. The oldest go first.
  const cycles = new Map();
  function cycleOf(sample) {
    const key = periodOf(sample) + " " + sample.center + " " + sample.points.join(",");
    let buffer = cycles.get(key);
    if (buffer) {
      cycles.delete(key);
    } else {
      buffer = makeCycle(sample);
      if (cycles.size >= 256) cycles.delete(cycles.keys().next().value);
    }
    cycles.set(key, buffer);
    return buffer;
  }

  // ---- One sounding note: the graph the keys and renderNote share -------

  function startVoice(ctx, destination, sample, key, velocity, when) {
    const source = new AudioBufferSourceNode(ctx, {
      buffer: cycleOf(sample),
      loop: true,
      playbackRate: 2 ** ((key - sample.center) / 12),
    });
    // The rise and the fall on gains of their own: a fall is then a ramp
    // from full wherever the rise had got to, never one that starts back
    // where the rise ended.
    const rise = new GainNode(ctx, { gain: 0 });
    const fall = new GainNode(ctx, { gain: 1 });
    source.connect(rise).connect(fall).connect(destination);
    rise.gain.setValueAtTime(0, when);
    rise.gain.linearRampToValueAtTime(voiceGain * velocity, when + attack);
    source.start(when);
    return {
      stop(at) {
        fall.gain.setValueAtTime(1, at);
        fall.gain.linearRampToValueAtTime(0, at + release);
        source.stop(at + release + 0.01);
      },
    };
  }

  const pitchOf = (sample, key) => pointRate / periodOf(sample) * 2 ** ((key - sample.center) / 12);

  // The key held for the whole render, or let go after heldFor seconds.
  function renderNote(sample, key, seconds, sampleRate, heldFor) {
    const ctx = new OfflineAudioContext(1, Math.round(seconds * sampleRate), sampleRate);
    const voice = startVoice(ctx, ctx.destination, sample, key, 1, 0);
    if (heldFor !== undefined) voice.stop(heldFor);
    return ctx.startRendering().then((rendered) => rendered.getChannelData(0));
  }

  // ---- Live sound ---------------------------------------------------------

  let live = null;  // { ctx, out, meter }, made at the first key: browsers start sound on a gesture
  function liveOutput() {
    if (!live) {
      const ctx = new AudioContext({ sampleRate: pointRate, latencyHint: "interactive" });
      const meter = new AnalyserNode(ctx, { fftSize: 2048 });
      const out = new GainNode(ctx, { gain: 1 });
      out.connect(ctx.destination);
      out.connect(meter);
      live = { ctx, out, meter };
    }
    if (live.ctx.state === "suspended") live.ctx.resume();
    return live;
  }

  // Browsers start sound only after a touch of the page: the first one
  // starts it, so that a MIDI keyboard played next is heard at once.
  for (const kind of ["pointerdown", "keydown"])
    document.addEventListener(kind, () => liveOutput(), { once: true, capture: true });

  // The loudness now leaving the keyboard (root mean square, full scale 1).
  function level() {
    if (!live) return 0;
    const block = new Float32Array(live.meter.fftSize);
    live.meter.getFloatTimeDomainData(block);
    let sum = 0;
    for (const v of block) sum += v * v;
    return Math.sqrt(sum / block.length);
  }

  // ---- What the keys play -------------------------------------------------

  let samples = [];  // the selected wave's samples, newest answer
  const sounding = new Map();  // key -> voice
  let shown = null;  // the note named on screen
  let keyElements = [];
  let display = null;

  const sampleFor = (key) => samples.find((s) => s.low <= key && key <= s.high);

  function showNote(key) {
    if (!display) return;
    if (key === null) { display.textContent = ""; return; }
    const s = sampleFor(key);
    display.textContent = noteName(key) + "  note " + key + "  " +
        (s ? pitchOf(s, key).toFixed(2) + " Hz  (" + s.name + ")" : "no sample covers it");
  }

  function noteOn(key, velocity) {
    if (key < 0 || key > 127) return;
    noteOff(key);
    const s = sampleFor(key);
    if (s) {
      const { ctx, out } = liveOutput();
      sounding.set(key, startVoice(ctx, out, s, key, velocity, ctx.currentTime));
    } else {
      sounding.set(key, null);
    }
    if (keyElements[key]) keyElements[key].classList.add("down");
    shown = key;
    showNote(key);
  }

  function noteOff(key) {
    if (!sounding.has(key)) return;
    const v = sounding.get(key);
    sounding.delete(key);
    if (v) v.stop(live.ctx.currentTime);
    if (keyElements[key]) keyElements[key].classList.remove("down");
    if (shown === key) {
      const last = [...sounding.keys()].pop();
      shown = last === undefined ? null : last;
      showNote(shown);
    }
  }

  // ---- The computer's keys ------------------------------------------------

  // Two rows, each an octave as a piano's white and black keys lie.
  const lowerRow = ["KeyZ", "KeyS", "KeyX", "KeyD", "KeyC", "KeyV", "KeyG", "KeyB", "KeyH", "KeyN", "KeyJ", "KeyM"];
  const upperRow = ["KeyQ", "Digit2", "KeyW", "Digit3", "KeyE", "KeyR", "Digit5", "KeyT", "Digit6", "KeyY", "Digit7", "KeyU"];
  const octaveDown = "Minus", octaveUp = "Equal";
  let lowestOctave = 4;  // the lower row starts at C3, note 48
  const typed = new Map();  // physical key -> note it started

  function keyOf(code) {
    let at = lowerRow.indexOf(code);
    if (at >= 0) return 12 * lowestOctave + at;
    at = upperRow.indexOf(code);
    if (at >= 0) return 12 * (lowestOctave + 1) + at;
    return null;
  }

  // Keys typed into the description are text, never notes.
  function typingText(target) {
    if (!(target instanceof Element)) return false;
    if (target.closest("#keyboard")) return false;
    return target.isContentEditable || target.closest("textarea, input, select, .CodeMirror") !== null;
  }

  function markTypedKeys() {
    keyElements.forEach((k, n) => k.classList.toggle("typed",
        n >= 12 * lowestOctave && n < 12 * (lowestOctave + 2)));
  }

  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey || typingText(e.target) || !keyElements.length) return;
    if (e.code === octaveDown || e.code === octaveUp) {
      lowestOctave = Math.max(0, Math.min(9, lowestOctave + (e.code === octaveUp ? 1 : -1)));
      markTypedKeys();
      e.preventDefault();
      return;
    }
    const key = keyOf(e.code);
    if (key === null || key > 127) return;
    e.preventDefault();
    if (e.repeat || typed.has(e.code)) return;
    typed.set(e.code, key);
    noteOn(key, 0.8);
  });
  document.addEventListener("keyup", (e) => {
    if (!typed.has(e.code)) return;
    noteOff(typed.get(e.code));
    typed.delete(e.code);
  });
  // A key let go while the page was not looking would sound for ever.
  window.addEventListener("blur", () => {
    for (const [code, key] of typed) noteOff(key);
    typed.clear();
  });

  // ---- A MIDI keyboard ------------------------------------------------------

  // The sustain pedal holds the keys let go while it is down.
  let pedalDown = false;
  const pedalled = new Set();

  function midiMessage(data) {
    const [word, number, value] = data;
    const kind = word & 0xf0;
    if (kind === 0x90 && value > 0) {
      pedalled.delete(number);
      noteOn(number, (value / 127) ** 2);
    } else if (kind === 0x80 || kind === 0x90) {
      if (pedalDown) pedalled.add(number);
      else noteOff(number);
    } else if (kind === 0xb0 && number === 64) {
      pedalDown = value >= 64;
      if (!pedalDown) {
        for (const key of pedalled) noteOff(key);
        pedalled.clear();
      }
    } else if (kind === 0xb0 && (number === 120 || number === 123)) {
      // all sound off, all notes off
      pedalled.clear();
      for (const key of [...sounding.keys()]) noteOff(key);
    }
  }

  function listenTo(access, status) {
    const attach = () => {
      let inputs = 0;
      for (const input of access.inputs.values()) {
        input.onmidimessage = (m) => midiMessage(m.data);
        inputs++;
      }
      status.textContent = inputs ? "MIDI: " + inputs + " input" + (inputs > 1 ? "s" : "") : "MIDI: no input";
    };
    access.onstatechange = attach;
    attach();
  }

  function offerMidi(bar) {
    if (typeof navigator.requestMIDIAccess !== "function") return;
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Connect a MIDI keyboard";
    const status = document.createElement("span");
    const connect = () => navigator.requestMIDIAccess().then((access) => {
      button.remove();
      listenTo(access, status);
    }, () => { status.textContent = "MIDI refused by the browser"; });
    button.addEventListener("click", connect);
    bar.append(button, status);
    // Once allowed, the keyboard is taken without asking again.
    if (navigator.permissions) {
      navigator.permissions.query({ name: "midi" }).then((p) => { if (p.state === "granted") connect(); }, () => {});
    }
  }

  // ---- The on-screen keys -----------------------------------------------------

  // As wide as live.css draws them.
  const whiteWidth = 18, blackWidth = 12;

  function draw(root) {
    root.tabIndex = 0;
    root.setAttribute("aria-label", "keyboard: play with the mouse, the keys Z to M and Q to U, - and = for the octave");
    const bar = document.createElement("div");
    bar.className = "bar";
    display = document.createElement("span");
    display.className = "now";
    const hint = document.createElement("span");
    hint.textContent = "Z–M, Q–U: two octaves; - and =: octave";
    bar.append(display, hint);
    offerMidi(bar);
    const scroll = document.createElement("div");
    scroll.className = "scroll";
    const keys = document.createElement("div");
    keys.className = "keys";
    let whites = 0;
    keyElements = [];
    for (let n = 0; n <= 127; n++) {
      const k = document.createElement("div");
      k.dataset.note = n;
      k.title = noteLabel(n);
      if (isBlack(n)) {
        k.className = "key black";
        k.style.left = (whites * whiteWidth - blackWidth / 2) + "px";
      } else {
        k.className = "key white";
        k.style.left = (whites * whiteWidth) + "px";
        if (n % 12 === 0) {
          const label = document.createElement("span");
          label.className = "label";
          label.textContent = noteName(n);
          k.appendChild(label);
        }
        whites++;
      }
      keys.appendChild(k);
      keyElements.push(k);
    }
    keys.style.width = (whites * whiteWidth) + "px";
    scroll.appendChild(keys);
    root.replaceChildren(bar, scroll);

    // A pressed pointer plays the key under it, and slides from key to key.
    let held = null;
    const noteAt = (e) => {
      const el = document.elementFromPoint(e.clientX, e.clientY);
      return el && el.closest && el.closest("#keyboard .key") ? Number(el.closest(".key").dataset.note) : null;
    };
    keys.addEventListener("pointerdown", (e) => {
      const n = noteAt(e);
      if (n === null) return;
      keys.setPointerCapture(e.pointerId);
      root.focus({ preventScroll: true });
      held = n;
      noteOn(n, 0.8);
      e.preventDefault();
    });
    keys.addEventListener("pointermove", (e) => {
      if (held === null) return;
      const n = noteAt(e);
      if (n === null || n === held) return;
      noteOff(held);
      held = n;
      noteOn(n, 0.8);
    });
    const letGo = () => { if (held !== null) { noteOff(held); held = null; } };
    keys.addEventListener("pointerup", letGo);
    keys.addEventListener("pointercancel", letGo);

    markTypedKeys();
    // The two octaves the computer's keys play, in sight.
    scroll.scrollLeft = Math.max(0, 7 * (lowestOctave - 1) * whiteWidth);
  }

  function markSamples() {
    keyElements.forEach((k, n) => {
      const i = samples.findIndex((s) => s.low <= n && n <= s.high);
      k.classList.toggle("silent", i < 0);
      k.classList.toggle("even", i >= 0 && i % 2 === 0);
      k.classList.toggle("odd", i >= 0 && i % 2 === 1);
      k.classList.toggle("centre", i >= 0 && samples[i].center === n);
      k.title = noteLabel(n) + (i >= 0 ? ": " + samples[i].name : "");
    });
  }

  // The wave's cycles made ahead of its first key, one an idle moment,
  // once the typing has paused.
  let warming = null;
  function warm() {
    clearTimeout(warming);
    const todo = samples.slice();
    const idle = window.requestIdleCallback || ((f) => setTimeout(f, 0));
    const next = () => {
      const s = todo.shift();
      if (!s) return;
      cycleOf(s);
      warming = setTimeout(() => idle(next), 0);
    };
    warming = setTimeout(() => idle(next), 400);
  }

  function show(answer, waveIndex) {
    const root = document.getElementById("keyboard");
    if (!root) return;
    if (!keyElements.length || !root.contains(keyElements[0])) draw(root);
    const wave = answer && answer.waves ? answer.waves[waveIndex || 0] : null;
    samples = wave ? wave.samples.map((i) => answer.samples[i]).filter((s) => s && s.points) : [];
    markSamples();
    if (shown !== null) showNote(shown);
    warm();
  }

  return { show, renderNote, level, noteName };
})();
