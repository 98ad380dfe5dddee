// The live page: the description is made again about 150 ms after the last
// edit, and what is shown comes from the newest answer only. An answer to
// an older request that arrives late, or one the server calls stale (409),
// is dropped.
"use strict";

const pause = 150;
// This page's id among the pages open on the server: its requests are
// ordered by serial within it.
const pageId = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, "0")).join("");
let serial = 0;
let shownSerial = 0;
let answers = 0;
let waiting = null;
let lastEdit = 0;
// The newest answer that made a bank: while the description is refused
// half typed, its waves stay in sight, marked as those of an older text.
let answer = null;
let selectedSample = 0;
const statusLine = document.getElementById("status");
const byFrequency = document.getElementById("spectrum-by-frequency");

function waveOf(sampleIndex) {
  if (!answer) return -1;
  return answer.waves.findIndex((w) => w.samples.includes(sampleIndex));
}

function showSelected() {
  const sample = answer ? answer.samples[selectedSample] : undefined;
  showSpectrum(sample, answer ? answer.mindba : undefined, byFrequency.checked);
  showCycle(sample);
}

function select(index) {
  const before = waveOf(selectedSample);
  selectedSample = index;
  markSelectedSample(index);
  showSelected();
  const wave = waveOf(index);
  if (wave !== before) {
    showRecipeMap(answer, wave);
    if (window.kalvoxKeyboard) kalvoxKeyboard.show(answer, wave);
  }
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
  shownSerial = mine;
  showDiagnostics(a.diagnostics || []);
  const stopped = document.getElementById("stopped");
  stopped.hidden = !a.stopped && a.status !== -1;
  stopped.textContent = a.stopped || (a.status === -1 ? a.output : "");
  const made = a.status === 0;
  document.body.classList.toggle("older-bank", !made && answer !== null);
  if (made) {
    answer = a;
    if (!(selectedSample < a.samples.length)) selectedSample = 0;
    showWaves(a, selectedSample, select);
    showSelected();
    showRecipeMap(a, waveOf(selectedSample));
  }
  // The keyboard plays the bank on show: a half-typed word does not silence it.
  if (window.kalvoxKeyboard) kalvoxKeyboard.show(answer || a, waveOf(selectedSample));
  statusLine.textContent = statusText(a);
  statusLine.className = a.status === 0 ? "made" : "refused";
  // Counted once the browser has laid out and is about to paint what was
  // drawn: the figures the latency benchmark reads.
  const edited = lastEdit;
  requestAnimationFrame(() => setTimeout(() => {
    const now = performance.now();
    statusLine.dataset.serial = String(mine);
    statusLine.dataset.sinceRequestMs = (now - sent).toFixed(1);
    statusLine.dataset.drawMs = (now - drawing).toFixed(1);
    statusLine.dataset.sinceEditMs = edited ? (now - edited).toFixed(1) : "";
    statusLine.dataset.answers = String(++answers);
    // Whether an edit since is still to be answered.
    statusLine.dataset.waiting = mine === serial && waiting === null ? "0" : "1";
  }, 0));
}

async function render() {
  waiting = null;
  const mine = ++serial;
  const sent = performance.now();
  let reply;
  try {
    reply = await kalvoxServer.api("/render", { description: editor.getValue(), page: pageId, serial: mine });
  } catch (e) {
    if (mine > shownSerial) statusLine.textContent = "The server cannot be reached: " + e.message;
    return;
  }
  if (reply.status === 409) return;  // a newer request of this page is on its way
  if (!reply.ok) {
    if (mine > shownSerial) statusLine.textContent = "The server refused: " + reply.status;
    return;
  }
  const a = await reply.json();
  if (mine < shownSerial) return;  // a newer answer is already on show
  show(a, mine, sent);
}

editor.on("change", () => {
  lastEdit = performance.now();
  statusLine.dataset.waiting = "1";
  showUnsaved();
  clearTimeout(waiting);
  waiting = setTimeout(render, pause);
});

byFrequency.addEventListener("change", showSelected);

// Alt-Down and Alt-Up: the next or the previous sample, in the list's order.
document.addEventListener("keydown", (e) => {
  if (!e.altKey || !answer || (e.key !== "ArrowDown" && e.key !== "ArrowUp")) return;
  const order = answer.waves.flatMap((w) => w.samples);
  const at = order.indexOf(selectedSample);
  const to = order[at + (e.key === "ArrowDown" ? 1 : -1)];
  if (to === undefined) return;
  e.preventDefault();
  select(to);
  const row = document.querySelector('#waves tr.sample[data-sample="' + to + '"]');
  if (row) row.scrollIntoView({ block: "nearest" });
});

// The description as it is in its file now: a page opened again after a
// save shows the text saved, not the one kalvox-live started with.
if (kalvoxServer.hasToken()) {
  readFile().then((d) => {
    showFile(d);
    editor.clearHistory();
    lastEdit = 0;
    clearTimeout(waiting);
    render();
  }, (e) => fileStatus("The description could not be read: " + e.message, true));
}
