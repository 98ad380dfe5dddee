// Every wave of the bank and its samples: name, keys, centre note and the
// frequency the centre key sounds at. A click on a sample selects it.
import { hertz, noteLabel, noteName } from "./notes.js";

function cell(row, text, className) {
  const td = document.createElement("td");
  td.textContent = text;
  if (className) td.className = className;
  row.appendChild(td);
}

export function showWaves(answer, selected, onSelect) {
  const table = document.createElement("table");
  table.id = "waves-table";
  const head = table.createTHead().insertRow();
  for (const h of ["sample", "keys", "centre", "frequency"]) {
    const th = document.createElement("th");
    th.textContent = h;
    head.appendChild(th);
  }
  answer.waves.forEach((w, wi) => {
    const body = table.createTBody();
    body.className = "wave";
    body.dataset.wave = String(wi);
    const title = body.insertRow();
    title.className = "wave-name";
    const th = document.createElement("th");
    th.colSpan = 4;
    th.textContent = "wave " + (wi + 1) + ": " + w.name + " — " + w.samples.length +
        (w.samples.length === 1 ? " sample" : " samples");
    title.appendChild(th);
    for (const i of w.samples) {
      const s = answer.samples[i];
      const row = body.insertRow();
      row.className = "sample" + (i === selected ? " selected" : "");
      row.dataset.sample = String(i);
      row.dataset.wave = String(wi);
      cell(row, s.name, "name");
      cell(row, noteName(s.low) + "–" + noteName(s.high) + " (" + s.low + "–" + s.high + ")");
      cell(row, noteLabel(s.center));
      cell(row, hertz(s.frequency), "number");
    }
  });
  table.addEventListener("click", (e) => {
    const row = e.target.closest("tr.sample");
    if (row) onSelect(Number(row.dataset.sample));
  });
  document.getElementById("waves").replaceChildren(table);
}

// Moves the highlight without building the list again.
export function markSelectedSample(index) {
  for (const row of document.querySelectorAll("#waves tr.sample.selected")) row.classList.remove("selected");
  const row = document.querySelector('#waves tr.sample[data-sample="' + index + '"]');
  if (row) row.classList.add("selected");
}
