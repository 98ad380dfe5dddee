// The live page: the description is re-made about 150 ms after the last
// keystroke, and the waves, samples and diagnostics shown are those of the
// newest answer only.
"use strict";

const editor = document.getElementById("editor");
const diagnosticsList = document.getElementById("diagnostics");
const samplesList = document.getElementById("samples");
const trace = document.getElementById("trace");
const statusLine = document.getElementById("status");

const noteNames = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
function noteName(n) { return noteNames[n % 12] + (Math.floor(n / 12) - 1); }

let pause = null;
let asked = 0;
let selected = 0;

function item(text, className) {
  const li = document.createElement("li");
  li.textContent = text;
  if (className) li.className = className;
  return li;
}

function showDiagnostics(list) {
  diagnosticsList.replaceChildren();
  for (const d of list) {
    const where = d.line > 0 ? "line " + d.line + ", column " + d.column + ": " : "";
    const li = item(where + d.severity + ": " + d.message, d.severity);
    for (const note of d.notes) li.appendChild(item(note, "notes"));
    diagnosticsList.appendChild(li);
  }
}

function showCycle(sample) {
  if (!sample) { trace.setAttribute("points", ""); return; }
  const p = sample.points;
  const step = 512 / Math.max(1, p.length - 1);
  trace.setAttribute("points", p.map((v, i) => (i * step).toFixed(2) + "," +
      (100 - v / 32768 * 98).toFixed(2)).join(" "));
}

function showBank(answer) {
  samplesList.replaceChildren();
  if (selected >= answer.samples.length) selected = 0;
  for (const w of answer.waves) {
    const wave = item(w.name);
    const inner = document.createElement("ul");
    for (const i of w.samples) {
      const s = answer.samples[i];
      const li = item(s.name + "  " + noteName(s.low) + "–" + noteName(s.high) + ", centre " +
          noteName(s.center) + ", " + s.frequency.toFixed(2) + " Hz", i === selected ? "selected" : "");
      li.addEventListener("click", () => { selected = i; showBank(answer); });
      inner.appendChild(li);
    }
    wave.appendChild(inner);
    samplesList.appendChild(wave);
  }
  showCycle(answer.samples[selected]);
}

async function render() {
  const mine = ++asked;
  const reply = await fetch("render", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ description: editor.value }),
  });
  if (mine !== asked) return;  // a newer edit is on its way
  if (!reply.ok) { statusLine.textContent = "The server refused: " + reply.status; return; }
  const answer = await reply.json();
  if (mine !== asked) return;
  statusLine.textContent = answer.status === 0 ? "Made." : "Not made (status " + answer.status + ").";
  showDiagnostics(answer.diagnostics);
  showBank(answer);
  kalvoxKeyboard.show(answer, 0);
}

editor.addEventListener("input", () => {
  clearTimeout(pause);
  pause = setTimeout(render, 150);
});

fetch("description").then((r) => r.json()).then((d) => {
  editor.value = d.description;
  render();
});
