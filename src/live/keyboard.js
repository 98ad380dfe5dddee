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
// harmonics. So the server takes the cycle apart into its harmonics (the
// stored points are a band-limited sum of them, read past the cycle's
// fractional end), and a worker makes them again into one cycle of many
// whole points: a buffer whose own point rate is period-exact, 2^k points
// of one cycle at 44100 / period times 2^k points per second, which,
// looped whole and transposed by the playback rate, sounds at the
// sampler's pitch.
import { api, answerOf } from "./server.js";
import { state } from "./state.js";
import { noteLabel, noteName } from "./notes.js";

const pointRate = 44100;
const attack = 0.005;              // seconds: no click as a note starts
const release = 0.06;              // seconds: nor as it ends
const voiceGain = 0.25;            // room for a few notes at full scale
const heldBytes = 64 << 20;        // the cycles kept made, oldest out first

const isBlack = (n) => [1, 3, 6, 8, 10].includes(n % 12);

// ---- Each sample's cycle, made once ---------------------------------------

// What identifies a cycle: its period, its centre and its points (a
// 32-bit FNV-1a of them, cheap even for a long cycle: the page holds the
// points, and an unchanged sample must cost nothing on the next render).
function cycleKey(sample) {
  const p = sample.points;
  let h = 0x811c9dc5;
  for (let i = 0; i < p.length; i++) h = Math.imul(h ^ (p[i] & 0xffff), 0x01000193);
  return sample.period + " " + sample.center + " " + p.length + " " + (h >>> 0);
}

const worker = new Worker("keyboard-worker.js");
const working = new Map();  // id -> resolve
let nextId = 0;
worker.onmessage = (e) => {
  const done = working.get(e.data.id);
  working.delete(e.data.id);
  if (done) done(e.data);
};

function madeInWorker(harmonics, pitch) {
  return new Promise((resolve) => {
    const id = ++nextId;
    working.set(id, resolve);
    worker.postMessage({ id, harmonics, pitch }, [harmonics.buffer]);
  });
}

// Cycles made or on their way, by key: a promise of an AudioBuffer.
const cycles = new Map();
let held = 0;
function keep(key, made) {
  cycles.set(key, made);
  made.then((buffer) => {
    if (cycles.get(key) !== made) return;
    made.bytes = 4 * buffer.length;
    held += made.bytes;
    for (const [old, m] of cycles) {
      if (held <= heldBytes || old === key) break;
      if (m.bytes === undefined) continue;
      held -= m.bytes;
      cycles.delete(old);
    }
  }, () => { if (cycles.get(key) === made) cycles.delete(key); });
}

// The server's harmonics of samples of one of this page's banks, asked
// for together: a wave's samples are one request.
async function harmonicsOf(source, indices) {
  const reply = await api("/harmonics", { page: source.page, serial: source.serial, samples: indices });
  if (!reply.ok) throw new Error("the server refused the harmonics: " + reply.status);
  const r = await answerOf(reply);
  if (r.json.stale) throw new Error("a newer bank replaced this one");
  const found = new Map();
  for (const s of r.json.samples) found.set(s.index, r.float32(s.harmonics).slice());
  return found;
}

// Promises of the cycles of these samples of the bank source names.
function cyclesOf(source, list) {
  const wanted = [];
  const out = list.map((sample) => {
    if (!sample.points) return Promise.reject(new Error("too long"));
    const key = cycleKey(sample);
    let made = cycles.get(key);
    if (made) {
      cycles.delete(key);  // the newest use last in the map's order
      cycles.set(key, made);
      return made;
    }
    let settle;
    made = new Promise((resolve, reject) => { settle = { resolve, reject }; });
    keep(key, made);
    wanted.push({ sample, settle });
    return made;
  });
  if (wanted.length) {
    harmonicsOf(source, wanted.map((w) => w.sample.index)).then((found) => {
      for (const { sample, settle } of wanted) {
        const c = found.get(sample.index);
        if (!c) { settle.reject(new Error("no harmonics")); continue; }
        madeInWorker(c, pointRate / sample.period).then(({ data, rate }) => {
          const buffer = new AudioBuffer({ numberOfChannels: 1, length: data.length, sampleRate: rate });
          buffer.copyToChannel(data, 0);
          settle.resolve(buffer);
        });
      }
    }, (e) => { for (const { settle } of wanted) settle.reject(e); });
  }
  return out;
}
// ---- One sounding note: the graph the keys and renderNote share -------

function startVoice(ctx, destination, buffer, sample, key, velocity, when) {
  const source = new AudioBufferSourceNode(ctx, {
    buffer,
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

const pitchOf = (sample, key) => pointRate / sample.period * 2 ** ((key - sample.center) / 12);

// The key held for the whole render, or let go after heldFor seconds: a
// sample of the bank that source ({page, serial} of a render) names.
async function renderNote(source, sample, key, seconds, sampleRate, heldFor) {
  const [buffer] = cyclesOf(source, [sample]);
  const ctx = new OfflineAudioContext(1, Math.round(seconds * sampleRate), sampleRate);
  const voice = startVoice(ctx, ctx.destination, await buffer, sample, key, 1, 0);
  if (heldFor !== undefined) voice.stop(heldFor);
  return (await ctx.startRendering()).getChannelData(0);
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

// A browser opens its sound output the first time a page makes an audio
// context, on the page's main thread: a third of a second on some
// machines, in the task of the first key. Listing the devices opens it
// in the background, and leaves the context quick to make.
if (navigator.mediaDevices && navigator.mediaDevices.enumerateDevices)
  navigator.mediaDevices.enumerateDevices().catch(() => {});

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
let source = null;  // the render they come from
const sounding = new Map();  // key -> voice
let shown = null;  // the note named on screen
let keyElements = [];
let display = null;

const sampleFor = (key) => samples.find((s) => s.low <= key && key <= s.high);

// A sample whose cycle is longer than the page is sent cannot be played.
const tooLong = (s) => s.name + ": its cycle of " + Math.round(s.period) +
    " points is longer than the page can play";

function showNote(key) {
  if (!display) return;
  if (key === null) { display.textContent = ""; return; }
  const s = sampleFor(key);
  display.textContent = noteName(key) + "  note " + key + "  " +
      (!s ? "no sample covers it" : !s.points ? tooLong(s) : pitchOf(s, key).toFixed(2) + " Hz  (" + s.name + ")");
}

// A voice that starts once its cycle is made (at once when it is), unless
// the key is let go first.
function pendingVoice(s, key, velocity) {
  let voice = null;
  let stopped = false;
  const [made] = cyclesOf(source, [s]);
  made.then((buffer) => {
    if (stopped) return;
    const { ctx, out } = liveOutput();
    voice = startVoice(ctx, out, buffer, s, key, velocity, ctx.currentTime);
  }, (e) => {
    if (!stopped && display && shown === key) display.textContent += "  — cannot play: " + e.message;
  });
  return { stop(at) { stopped = true; if (voice) voice.stop(at); } };
}

function noteOn(key, velocity) {
  if (key < 0 || key > 127) return;
  noteOff(key);
  const s = sampleFor(key);
  if (s && s.points) {
    liveOutput();
    sounding.set(key, pendingVoice(s, key, velocity));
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
  // Silent until an answer gives them samples.
  markSamples();
  // The two octaves the computer's keys play, in sight: once the page is
  // laid out anyway, rather than laying it out here.
  requestAnimationFrame(() => { scroll.scrollLeft = Math.max(0, 7 * (lowestOctave - 1) * whiteWidth); });
}

function markSamples() {
  keyElements.forEach((k, n) => {
    const i = samples.findIndex((s) => s.low <= n && n <= s.high);
    k.classList.toggle("silent", i < 0);
    k.classList.toggle("even", i >= 0 && i % 2 === 0);
    k.classList.toggle("odd", i >= 0 && i % 2 === 1);
    k.classList.toggle("centre", i >= 0 && samples[i].center === n);
    k.classList.toggle("unplayable", i >= 0 && !samples[i].points);
    k.title = noteLabel(n) + (i >= 0 ? ": " + (samples[i].points ? samples[i].name : tooLong(samples[i])) : "");
  });
}

// The wave's cycles made ahead of its first key, once the typing has
// paused for a while, a few at a time: a full wave is seconds of work for
// the server and the worker, which must not slow the renders of the text
// as it is typed. A key played first is made at once.
let warming = null;
let warmings = 0;  // a newer answer's warming ends an older one's
function warm() {
  clearTimeout(warming);
  const mine = ++warmings;
  const todo = samples.filter((s) => s.points);
  const next = () => {
    const batch = todo.splice(0, 8);
    if (!batch.length || mine !== warmings) return;
    Promise.allSettled(cyclesOf(source, batch)).then(() => { warming = setTimeout(next, 50); });
  };
  warming = setTimeout(next, 1500);
}

// The keys play the wave waveIndex of the answer on show.
export function showKeyboard(answer, waveIndex) {
  const root = document.getElementById("keyboard");
  if (!root) return;
  if (!keyElements.length) draw(root);
  const wave = answer && answer.waves ? answer.waves[waveIndex || 0] : null;
  samples = wave ? wave.samples.map((i) => answer.samples[i]).filter((s) => s) : [];
  source = { page: state.page, serial: state.answerSerial };
  markSamples();
  if (shown !== null) showNote(shown);
  warm();
}

// The keys are drawn while the page loads, in a task of their own rather
// than in that of the first answer.
setTimeout(() => { if (!keyElements.length) draw(document.getElementById("keyboard")); }, 0);

// For the browser's console and the page's tests: a note rendered offline
// as the keys play it, and the loudness leaving the keys now.
window.kalvoxKeyboard = { renderNote, level };
