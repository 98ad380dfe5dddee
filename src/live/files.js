// Saving the description to its file, the files a description makes as
// downloads, and a warning before the page closes on unsaved changes.
//
// Another editor may change the file while the page is open. Each save
// names the version of the file the page last read or wrote; when the file
// on disk is no longer that one, the server keeps it as it is and the page
// asks which text is to stay: the file's (loaded into the editor) or the
// page's (written over it).
"use strict";

// The text as it is in the description's file: what the page opened with
// or last saved, and the server's name for that state of the file.
let savedText = "";
let savedVersion = "";
// Saves one after another: a second Ctrl-S sent before the first is
// answered would name the version the first one replaced.
let saving = Promise.resolve();

const conflict = document.getElementById("conflict");

function fileStatus(text, failed) {
  const out = document.getElementById("file-status");
  out.textContent = text;
  out.className = failed ? "failed" : "";
}

function unsaved() { return editor.getValue() !== savedText; }

function showUnsaved() { document.body.classList.toggle("unsaved", unsaved()); }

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
function showFile(d) {
  savedText = d.description;
  savedVersion = d.version || "";
  const fileName = document.getElementById("file-name");
  fileName.textContent = d.name ? d.name.split("/").pop() : "";
  fileName.title = d.name || "";
  document.title = d.name ? d.name.split("/").pop() + " — kalvox live" : "kalvox live";
  editor.setValue(d.description);
  conflict.hidden = true;
  showUnsaved();
}

async function readFile() {
  const reply = await kalvoxServer.apiGet("/description");
  if (!reply.ok) throw new Error((await refusalOf(reply)).error);
  return reply.json();
}

async function saveNow(force) {
  const text = editor.getValue();
  fileStatus("Saving…");
  try {
    const body = { description: text, version: savedVersion };
    if (force) body.force = true;
    const reply = await kalvoxServer.api("/save", body);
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
    savedText = text;
    savedVersion = saved.version || "";
    conflict.hidden = true;
    showUnsaved();
    fileStatus("Saved to " + saved.saved);
  } catch (e) {
    fileStatus("Not saved: " + e.message, true);
  }
}

function queued(force) {
  saving = saving.then(() => saveNow(force));
  return saving;
}

const save = () => queued(false);
const overwrite = () => queued(true);

// The file as it is on disk now, in place of the page's text.
async function reloadFile() {
  if (unsaved() && !window.confirm("Load the file as it is on disk? The edits on this page since it was last saved are lost."))
    return;
  try {
    const d = await readFile();
    showFile(d);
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

async function download(what) {
  fileStatus("Making the " + what + "…");
  try {
    const reply = await kalvoxServer.api("/download/" + what, { description: editor.getValue() });
    if (!reply.ok) return fileStatus("No " + what + ": " + (await refusalOf(reply)).error, true);
    const name = attachmentName(reply, what);
    const url = URL.createObjectURL(await reply.blob());
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    fileStatus("Downloaded " + name);
  } catch (e) {
    fileStatus("No " + what + ": " + e.message, true);
  }
}

document.getElementById("save").addEventListener("click", save);
document.getElementById("conflict-reload").addEventListener("click", reloadFile);
document.getElementById("conflict-overwrite").addEventListener("click", overwrite);
for (const button of document.querySelectorAll("[data-download]"))
  button.addEventListener("click", () => download(button.dataset.download));
editor.setOption("extraKeys", {
  "Ctrl-S": save, "Cmd-S": save, F8: () => nextDiagnostic(1), "Shift-F8": () => nextDiagnostic(-1),
});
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
