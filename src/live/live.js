// The live page: the description is made again about 150 ms after the last
// edit, and what is shown comes from the newest answer only. An answer to
// an older request that arrives late, or one the server calls stale (409),
// is dropped.
import { answerOf, apiText, hasToken } from "./server.js";
import { state } from "./state.js";
import { editor, showDiagnostics } from "./editor.js";
import { markSelectedSample, showWaves } from "./waves.js";
import { showSpectrum } from "./spectrum.js";
import { showCycle } from "./cycle.js";
import { showRecipeMap } from "./recipe-map.js";
import { fileStatus, readFile, showFile, showUnsaved } from "./files.js";
import { showKeyboard } from "./keyboard.js";

const pause = 150;
let answers = 0;
let waiting = null;
let lastEdit = 0;
const statusLine = document.getElementById("status");
const byFrequency = document.getElementById("spectrum-by-frequency");

function waveOf(sampleIndex) {
  if (!state.answer) return -1;
  return state.answer.waves.findIndex((w) => w.samples.includes(sampleIndex));
}

function showSelected() {
  const a = state.answer;
  const sample = a ? a.samples[state.selectedSample] : undefined;
  showSpectrum(sample, a ? a.mindba : undefined, byFrequency.checked);
  showCycle(sample);
}

function select(index) {
  const before = waveOf(state.selectedSample);
  state.selectedSample = index;
  markSelectedSample(index);
  showSelected();
  const wave = waveOf(index);
  if (wave !== before) {
    showRecipeMap(state.answer, wave);
    showKeyboard(state.answer, wave);
  }
}

// What the list of waves and samples shows of an answer.
let shownListing = "";
function listing(a) {
  let text = JSON.stringify(a.waves);
  for (const s of a.samples) text += "\n" + s.name + " " + s.low + " " + s.high + " " + s.center + " " + s.frequency;
  return text;
}

function statusText(a) {
  if (a.stopped) return a.stopped;
  if (a.status === 0) {
    return "Made: " + a.waves.length + (a.waves.length === 1 ? " wave, " : " waves, ") +
        a.samples.length + (a.samples.length === 1 ? " sample." : " samples.");
  }
  if (a.status === 1) return "Not made: kalvox refused the description.";
  return "Not made: " + (a.output || "the render could not be run.");
}

function show(a, mine, sent) {
  const drawing = performance.now();
  state.shownSerial = mine;
  showDiagnostics(a.diagnostics || []);
  const stopped = document.getElementById("stopped");
  stopped.hidden = !a.stopped && a.status !== -1;
  stopped.textContent = a.stopped || (a.status === -1 ? a.output : "");
  const made = a.status === 0;
  document.body.classList.toggle("older-bank", !made && state.answer !== null);
  if (made) {
    state.answer = a;
    state.answerSerial = mine;
    if (!(state.selectedSample < a.samples.length)) state.selectedSample = 0;
    // The list is built again only when what it shows changed: a full
    // bank's thousand rows cost more to build than the plots to draw.
    const listed = listing(a);
    if (listed !== shownListing) showWaves(a, state.selectedSample, select);
    else markSelectedSample(state.selectedSample);
    shownListing = listed;
    showSelected();
  }
  statusLine.textContent = statusText(a);
  statusLine.className = a.status === 0 ? "made" : "refused";
  // The map and the keys of a large answer in a task of their own: drawing
  // it never holds the page for the whole of it. A small one is drawn at
  // once, all of it in the browser's next frame.
  const edited = lastEdit;
  const rest = () => {
    if (state.shownSerial !== mine) return;  // a newer answer took its place
    if (made) showRecipeMap(a, waveOf(state.selectedSample));
    // The keyboard plays the bank on show: a half-typed word does not silence it.
    showKeyboard(state.answer || a, waveOf(state.selectedSample));
    // Counted once the browser has laid out and is about to paint what was
    // drawn: the figures the latency benchmark reads.
    requestAnimationFrame(() => setTimeout(() => {
      const now = performance.now();
      statusLine.dataset.serial = String(mine);
      statusLine.dataset.sinceRequestMs = (now - sent).toFixed(1);
      statusLine.dataset.drawMs = (now - drawing).toFixed(1);
      statusLine.dataset.sinceEditMs = edited ? (now - edited).toFixed(1) : "";
      statusLine.dataset.answers = String(++answers);
      // The first answer drawn since the page began to load: what a
      // musician waits for when opening a description.
      if (answers === 1) statusLine.dataset.loadedMs = now.toFixed(1);
      // Whether an edit since is still to be answered.
      statusLine.dataset.waiting = mine === state.serial && waiting === null ? "0" : "1";
    }, 0));
  };
  if (harmonicsIn(a) > drawnAtOnce) setTimeout(rest, 0);
  else rest();
}

// Up to this many harmonics in an answer, its map and keys are drawn in the
// task that draws the rest: a few milliseconds.
const drawnAtOnce = 20000;
function harmonicsIn(a) {
  let n = 0;
  for (const s of a.samples || []) n += s.harmonics && s.harmonics.numbers ? s.harmonics.numbers.length : 0;
  return n;
}

// The answer's numbers, read in place from its binary part.
function samplesRead(r) {
  const a = r.json;
  (a.samples || []).forEach((s, i) => {
    s.index = i;
    if (s.points) s.points = r.int16(s.points);
    if (s.harmonics) {
      s.harmonics.numbers = r.int32(s.harmonics.numbers);
      s.harmonics.levels = r.float32(s.harmonics.levels);
    }
  });
  return a;
}

// The text in the editor made into a bank; fromFile: the description's
// file as the server reads it now, whose version the answer gives.
async function render(text = editor.getValue(), fromFile = false) {
  waiting = null;
  const mine = ++state.serial;
  const sent = performance.now();
  const refused = (why) => {
    if (mine > state.shownSerial) {
      statusLine.textContent = why;
      statusLine.className = "refused";
    }
  };
  let reply;
  try {
    const fields = { page: state.page, serial: mine };
    if (fromFile) fields.from = "file";
    reply = await apiText("/render", fields, fromFile ? "" : text);
  } catch (e) {
    return refused("The server cannot be reached: " + e.message);
  }
  if (reply.status === 409) return;  // a newer request of this page is on its way
  if (!reply.ok) return refused("The server refused: " + reply.status);
  let a;
  try {
    a = samplesRead(await answerOf(reply));
  } catch (e) {
    return refused("The server's answer could not be read: " + e.message);
  }
  if (mine < state.shownSerial) return;  // a newer answer is already on show
  show(a, mine, sent);
  return reply.headers.get("X-Kalvox-Version");
}

editor.on("change", () => {
  if (state.loading) return;  // a slice of a text on its way in, not an edit
  lastEdit = performance.now();
  statusLine.dataset.waiting = "1";
  showUnsaved();
  clearTimeout(waiting);
  waiting = setTimeout(render, pause);
});

byFrequency.addEventListener("change", showSelected);

// Alt-Down and Alt-Up: the next or the previous sample, in the list's order.
document.addEventListener("keydown", (e) => {
  const a = state.answer;
  if (!e.altKey || !a || (e.key !== "ArrowDown" && e.key !== "ArrowUp")) return;
  const order = a.waves.flatMap((w) => w.samples);
  const at = order.indexOf(state.selectedSample);
  const to = order[at + (e.key === "ArrowDown" ? 1 : -1)];
  if (to === undefined) return;
  e.preventDefault();
  select(to);
  const row = document.querySelector('#waves tr.sample[data-sample="' + to + '"]');
  if (row) row.scrollIntoView({ block: "nearest" });
});

// The description as it is in its file now: a page opened again after a
// save shows the text saved, not the one kalvox-live started with. Its
// render is asked for at once, of the file as the server reads it, beside
// the read of its text: the server makes a large description's bank while
// the text comes and the editor takes it in. Should the file have changed
// between the two reads, the text the page shows is made again.
if (hasToken()) {
  const fileMade = render("", true);
  const fileSerial = state.serial;
  readFile().then((d) => showFile(d).then(() => {
    editor.clearHistory();
    lastEdit = 0;
    clearTimeout(waiting);
    waiting = null;
    // The file's answer may be on show already: putting its text in the
    // editor is no edit still to be answered.
    if (state.shownSerial === state.serial) statusLine.dataset.waiting = "0";
    fileMade.then((version) => {
      if (version !== undefined && version !== d.version && state.serial === fileSerial) render();
    });
  }), (e) => fileStatus("The description could not be read: " + e.message, true));
}
