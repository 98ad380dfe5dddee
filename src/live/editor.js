// The editor and the diagnostics of the newest answer: a marker in the
// gutter of each line named, the word at the column underlined, and the
// same list in the panel beside the editor, each entry a way to its place.
import { hasToken } from "./server.js";
import "./kalvox-mode.js";

// CodeMirror is the one classic script the page loads before its modules.
export const editor = CodeMirror(document.getElementById("editor"), {
  mode: "kalvox",
  lineNumbers: true,
  gutters: ["diagnostic-gutter", "CodeMirror-linenumbers"],
  indentUnit: 2,
  tabSize: 8,
  undoDepth: 1000,
  // A long line wraps inside the editor's box: a mistake at its 120th
  // character is in sight without scrolling sideways.
  lineWrapping: true,
  autofocus: true,
  // A page without its token can neither make nor save what is typed.
  readOnly: !hasToken(),
});
// F8 and Shift-F8: to the next or the previous diagnostic's place.
editor.addKeyMap({ F8: () => nextDiagnostic(1), "Shift-F8": () => nextDiagnostic(-1) });

// What the marks of the answer on show are, so that the next answer can
// take every one of them away.
let shownMarks = [];
let markedLines = [];
let shownDiagnostics = [];

// The editor's character index of a 1-based byte column: kalvox counts
// bytes, and a description may hold UTF-8 letters in its comments and names.
function characterAt(text, column) {
  let bytes = 0;
  let ch = 0;
  while (ch < text.length && bytes < column - 1) {
    const code = text.codePointAt(ch);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    ch += code >= 0x10000 ? 2 : 1;
  }
  return ch;
}

// The place of a diagnostic in the text as it is now, or null when it
// names no line there.
function placeOf(d) {
  if (!(d.line > 0) || d.line > editor.lineCount()) return null;
  const text = editor.getLine(d.line - 1);
  const from = d.column > 0 ? Math.min(characterAt(text, d.column), text.length) : 0;
  let to = from;
  while (to < text.length && !/\s/.test(text[to])) ++to;
  return { line: d.line - 1, from, to };
}

function diagnosticText(d) {
  return d.severity + ": " + d.message + (d.notes && d.notes.length ? "\n" + d.notes.join("\n") : "");
}

function clearMarks() {
  for (const m of shownMarks) m.clear();
  for (const l of markedLines) editor.removeLineClass(l, "background");
  shownMarks = [];
  markedLines = [];
  editor.clearGutter("diagnostic-gutter");
}

function goTo(d) {
  const at = placeOf(d);
  if (!at) return;
  editor.focus();
  editor.setCursor({ line: at.line, ch: at.from });
  editor.scrollIntoView({ line: at.line, ch: at.from }, 80);
}

function markDiagnostics(list) {
  const byLine = new Map();
  for (const d of list) {
    const at = placeOf(d);
    if (!at) continue;
    if (!byLine.has(at.line)) byLine.set(at.line, []);
    byLine.get(at.line).push(d);
    const className = "diagnostic-mark " + d.severity;
    if (at.to > at.from) {
      shownMarks.push(editor.markText({ line: at.line, ch: at.from }, { line: at.line, ch: at.to },
          { className, title: diagnosticText(d), attributes: { "data-line": String(d.line) } }));
    } else {
      // A place past the last word: the end of the line is what is wrong.
      const widget = document.createElement("span");
      widget.className = className + " at-end";
      widget.dataset.line = String(d.line);
      widget.title = diagnosticText(d);
      widget.textContent = "\u00a0";
      shownMarks.push(editor.setBookmark({ line: at.line, ch: at.from }, { widget }));
    }
  }
  for (const [line, here] of byLine) {
    const worst = here.some((d) => d.severity === "error") ? "error" : "warning";
    const marker = document.createElement("div");
    marker.className = "diagnostic-marker " + worst;
    marker.dataset.line = String(line + 1);
    marker.title = here.map(diagnosticText).join("\n\n");
    marker.textContent = worst === "error" ? "\u25cf" : "\u25b2";
    marker.addEventListener("click", () => goTo(here[0]));
    editor.setGutterMarker(line, "diagnostic-gutter", marker);
    editor.addLineClass(line, "background", "diagnostic-line-" + worst);
    markedLines.push(line);
  }
}

function counted(n, what) { return n + " " + what + (n === 1 ? "" : "s"); }

function listDiagnostics(list) {
  const panel = document.getElementById("diagnostics");
  const items = list.map((d) => {
    const li = document.createElement("li");
    li.className = "diagnostic " + d.severity;
    li.dataset.line = String(d.line || 0);
    li.dataset.column = String(d.column || 0);
    const where = document.createElement("span");
    where.className = "where";
    where.textContent = d.line > 0 ? "line " + d.line + (d.column > 0 ? ":" + d.column : "") : "—";
    const message = document.createElement("span");
    message.className = "message";
    message.textContent = d.message;
    li.append(where, message);
    for (const note of d.notes || []) {
      const hint = document.createElement("span");
      hint.className = "hint";
      hint.textContent = note;
      li.appendChild(hint);
    }
    if (d.line > 0) li.addEventListener("click", () => goTo(d));
    return li;
  });
  panel.replaceChildren(...items);
  const errors = list.filter((d) => d.severity === "error").length;
  document.getElementById("diagnostic-count").textContent =
      list.length === 0 ? "(none)" : "(" + counted(errors, "error") + ", " + counted(list.length - errors, "warning") + ")";
}

function nextDiagnostic(step) {
  const placed = shownDiagnostics.filter((d) => placeOf(d));
  if (placed.length === 0) return;
  const here = editor.getCursor();
  const key = (d) => { const at = placeOf(d); return at.line * 1e6 + at.from; };
  placed.sort((a, b) => key(a) - key(b));
  const now = here.line * 1e6 + here.ch;
  const next = step > 0 ? placed.find((d) => key(d) > now) || placed[0]
                        : placed.slice().reverse().find((d) => key(d) < now) || placed[placed.length - 1];
  goTo(next);
}

// The newest answer's diagnostics take the place of the ones shown.
export function showDiagnostics(list) {
  shownDiagnostics = list;
  editor.operation(() => {
    clearMarks();
    markDiagnostics(list);
  });
  listDiagnostics(list);
}
