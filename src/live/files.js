// Saving the description to its file, the files a description makes as
// downloads, and a warning before the page closes on unsaved changes.
//
// Another editor may change the file while the page is open. Each save
// names the version of the file the page last read or wrote; when the file
// on disk is no longer that one, the server keeps it as it is and the page
// asks which text is to stay: the file's (loaded into the editor) or the
// page's (written over it).
//
// A page started on no file saves under a name it asks for, as a new file
// in the folder kalvox-live was started in; any page can download its text.
// A page started on a bank or a sound file holds the description made of
// it, saved nowhere yet: unsaved until its first save, under a new name.
import { api, apiGet } from "./server.js";
import { editor } from "./editor.js";
import { state } from "./state.js";

// Saves one after another: a second Ctrl-S sent before the first is
// answered would name the version the first one replaced.
let saving = Promise.resolve();

const conflict = document.getElementById("conflict");

export function fileStatus(text, failed) {
  const out = document.getElementById("file-status");
  out.textContent = text;
  out.className = failed ? "failed" : "";
}

// Whether the text differs from the file's. Nothing typed since the file
// was read or saved settles it at once; a description of megabytes is not
// read back whole at every keystroke to compare, as a short one is.
function unsaved() {
  if (state.file.from) return true;
  if (editor.isClean(state.file.generation)) return false;
  return state.file.text.length > (1 << 20) || editor.getValue() !== state.file.text;
}

export function showUnsaved() { document.body.classList.toggle("unsaved", unsaved()); }

// What a refusal says: its JSON body, or its text as the error.
async function refusalOf(reply) {
  let text = "";
  try { text = await reply.text(); } catch (e) { /* no body: the status says enough */ }
  try {
    const body = JSON.parse(text);
    if (body && typeof body === "object" && body.error) return body;
  } catch (e) { /* plain text */ }
  return { error: text.trim() || "the server answered " + reply.status };
}

// The description as the server read it from its file (or the empty page
// of a server started on none), put in the editor.
function showName(name, from) {
  state.file.name = name || "";
  state.file.from = name ? "" : from || "";
  const fileName = document.getElementById("file-name");
  const shown = name ? name.split("/").pop() : from ? from.split("/").pop() + " described, not saved" : "";
  fileName.textContent = shown || "(no file)";
  fileName.title = name || (from ? "Made from " + from + ": Save asks for a new name" : "Save asks for a name");
  document.title = shown ? shown + " — kalvox live" : "kalvox live";
}

// The name a save of a described file offers: the file's own, as text.
function offeredName(from) {
  const base = from.split("/").pop();
  const dot = base.lastIndexOf(".");
  return (dot > 0 ? base.slice(0, dot) : base) + ".txt";
}

// A description of megabytes goes into the editor a slice at a time, a
// task each: the editor lays out some 30 ms of lines a megabyte, and the
// page answers between the slices. Meanwhile the editor takes no typing,
// and its changes ask for no render but the last; the slices are one step
// of the undo history.
const slice = 1 << 19;

function sliceEnd(text, from) {
  if (from + slice >= text.length) return text.length;
  const line = text.indexOf("\n", from + slice);
  return line < 0 ? text.length : line + 1;
}

// Resolves once the whole text is in the editor.
export function showFile(d) {
  state.file.text = d.description;
  state.file.version = d.version || "";
  showName(d.name, d.from);
  conflict.hidden = true;
  const text = d.description;
  const typing = editor.getOption("readOnly");
  let at = 0;
  return new Promise((resolve) => {
    const more = () => {
      const end = sliceEnd(text, at);
      state.loading = end < text.length;
      if (state.loading) editor.setOption("readOnly", true);
      const whole = editor.lastLine();
      // The first slice takes the place of everything; each next one goes
      // after the one before, which ends a line.
      editor.replaceRange(text.slice(at, end), at === 0 ? CodeMirror.Pos(0, 0) : CodeMirror.Pos(whole, 0),
                          at === 0 ? CodeMirror.Pos(whole) : undefined, "*load");
      at = end;
      if (state.loading) return setTimeout(more, 0);
      editor.setOption("readOnly", typing);
      state.file.generation = editor.changeGeneration(true);
      showUnsaved();
      resolve();
    };
    more();
  });
}

export async function readFile() {
  const reply = await apiGet("/description");
  if (!reply.ok) throw new Error((await refusalOf(reply)).error);
  try {
    return await reply.json();
  } catch (e) {
    throw new Error("the server's answer is not the description");
  }
}

async function saveNow(force, name) {
  const text = editor.getValue();
  const generation = editor.changeGeneration(true);
  fileStatus("Saving…");
  try {
    const body = { description: text, version: state.file.version };
    if (force) body.force = true;
    if (name) body.name = name;
    const reply = await api("/save", body);
    if (!reply.ok) {
      const refusal = await refusalOf(reply);
      if (refusal.conflict) {
        // The version stays the one the page read: a plain Ctrl-S again
        // must not write over the other editor's text unasked.
        conflict.hidden = false;
        return fileStatus("Not saved: the file changed on disk since this page read it.", true);
      }
      return fileStatus("Not saved: " + refusal.error, true);
    }
    const saved = await reply.json();
    state.file.text = text;
    state.file.generation = generation;
    state.file.version = saved.version || "";
    if (name) {
      showName(saved.saved);
      saveAs.hidden = true;
    }
    conflict.hidden = true;
    showUnsaved();
    fileStatus("Saved to " + saved.saved);
  } catch (e) {
    fileStatus("Not saved: " + e.message, true);
  }
}

function queued(force, name) {
  saving = saving.then(() => saveNow(force, name));
  return saving;
}

// With no file yet, a save first asks for the name to save under.
const saveAs = document.getElementById("save-as");
const saveAsName = document.getElementById("save-as-name");
function save() {
  if (state.file.name) return queued(false);
  if (state.file.from && !saveAsName.value) saveAsName.value = offeredName(state.file.from);
  saveAs.hidden = false;
  saveAsName.focus();
  fileStatus("Name the new file to save the description in.");
  return saving;
}
function saveUnder() {
  let name = saveAsName.value.trim();
  if (!name) return saveAsName.focus();
  if (!name.endsWith(".txt")) name += ".txt";
  return queued(false, name);
}
const overwrite = () => queued(true);

// The file as it is on disk now, in place of the page's text.
async function reloadFile() {
  if (unsaved() && !window.confirm("Load the file as it is on disk? The edits on this page since it was last saved are lost."))
    return;
  try {
    const d = await readFile();
    await showFile(d);
    fileStatus("Loaded " + d.name + " as it is on disk.");
  } catch (e) {
    fileStatus("Not loaded: " + e.message, true);
  }
}

// The file name the server gives in Content-Disposition: the UTF-8 one
// where it gives both, or a plain one.
function attachmentName(reply, what) {
  const header = reply.headers.get("Content-Disposition") || "";
  const extended = /filename\*\s*=\s*UTF-8''([^;\s]+)/i.exec(header);
  if (extended) {
    try { return decodeURIComponent(extended[1]); } catch (e) { /* badly encoded: the plain one */ }
  }
  const quoted = /filename\s*=\s*"((?:[^"\\]|\\.)*)"/i.exec(header);
  if (quoted) return quoted[1].replace(/\\(.)/g, "$1");
  const bare = /filename\s*=\s*([^;\s]+)/i.exec(header);
  return bare ? bare[1] : "kalvox-" + what;
}

function offer(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The text as the editor holds it, saved or not: nothing the server makes.
function downloadText() {
  const name = state.file.name ? state.file.name.split("/").pop()
    : state.file.from ? offeredName(state.file.from) : "description.txt";
  offer(new Blob([editor.getValue()], { type: "text/plain" }), name);
  fileStatus("Downloaded " + name);
}

async function download(what) {
  fileStatus("Making the " + what + "…");
  try {
    const reply = await api("/download/" + what, { description: editor.getValue() });
    if (!reply.ok) return fileStatus("No " + what + ": " + (await refusalOf(reply)).error, true);
    const name = attachmentName(reply, what);
    offer(await reply.blob(), name);
    fileStatus("Downloaded " + name);
  } catch (e) {
    fileStatus("No " + what + ": " + e.message, true);
  }
}

document.getElementById("save").addEventListener("click", save);
document.getElementById("save-as-go").addEventListener("click", saveUnder);
saveAsName.addEventListener("keydown", (e) => {
  if (e.key === "Enter") saveUnder();
  if (e.key === "Escape") { saveAs.hidden = true; editor.focus(); }
});
document.getElementById("download-text").addEventListener("click", downloadText);
document.getElementById("conflict-reload").addEventListener("click", reloadFile);
document.getElementById("conflict-overwrite").addEventListener("click", overwrite);
for (const button of document.querySelectorAll("[data-download]"))
  button.addEventListener("click", () => download(button.dataset.download));
editor.addKeyMap({ "Ctrl-S": save, "Cmd-S": save });
// Ctrl-S outside the editor saves the description too, not the page.
document.addEventListener("keydown", (e) => {
  if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "s") {
    e.preventDefault();
    if (!editor.hasFocus()) save();
  }
});
window.addEventListener("beforeunload", (e) => {
  if (!unsaved()) return;
  e.preventDefault();
  e.returnValue = "";
});
