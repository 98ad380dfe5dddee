// Saving the description to its file, the files a description makes as
// downloads, and a warning before the page closes on unsaved changes.
"use strict";

// The text as it is in the description's file: what the page opened with
// or last saved.
let savedText = "";

function fileStatus(text, failed) {
  const out = document.getElementById("file-status");
  out.textContent = text;
  out.className = failed ? "failed" : "";
}

function unsaved() { return editor.getValue() !== savedText; }

function showUnsaved() { document.body.classList.toggle("unsaved", unsaved()); }

async function errorOf(reply) {
  try {
    const body = await reply.json();
    if (body && body.error) return body.error;
  } catch (e) { /* not JSON: the status says enough */ }
  return "the server answered " + reply.status;
}

function post(path, description) {
  return fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ description }),
  });
}

async function save() {
  const text = editor.getValue();
  fileStatus("Saving…");
  try {
    const reply = await post("save", text);
    if (!reply.ok) return fileStatus("Not saved: " + (await errorOf(reply)), true);
    const body = await reply.json();
    savedText = text;
    showUnsaved();
    fileStatus("Saved to " + body.saved);
  } catch (e) {
    fileStatus("Not saved: " + e.message, true);
  }
}

// The file name the server gives in Content-Disposition, or a plain one.
function attachmentName(reply, what) {
  const header = reply.headers.get("Content-Disposition") || "";
  const m = /filename="([^"]*)"/.exec(header) || /filename=([^;]+)/.exec(header);
  return m ? m[1].trim() : "kalvox-" + what;
}

async function download(what) {
  fileStatus("Making the " + what + "…");
  try {
    const reply = await post("download/" + what, editor.getValue());
    if (!reply.ok) return fileStatus("No " + what + ": " + (await errorOf(reply)), true);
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
