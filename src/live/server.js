// The page's one way to its server. kalvox-live answers only a request
// that carries its token in the X-Kalvox-Token header, which no other page
// in the browser can set: not a picture, a frame or a form of a page from
// elsewhere, nor one served from another port of this machine. So the
// token is read from the address kalvox-live printed, once, and kept in
// this tab's session storage, which belongs to this origin alone (its port
// included) and goes with no request, so that a reload keeps working: not
// in a cookie, which every server on 127.0.0.1 would be sent, and not in
// the address bar or the history, where a bookmark, a copied link or a
// shared screen would show it.

const stored = "kalvox-token";
const query = new URLSearchParams(location.search);
const given = query.has("token") ? query.get("token") : sessionStorage.getItem(stored);
const token = /^[0-9a-f]{32}$/.test(given || "") ? given : null;
if (token) sessionStorage.setItem(stored, token);
else sessionStorage.removeItem(stored);
if (query.has("token")) {
  query.delete("token");
  const rest = query.toString();
  history.replaceState(null, "", location.pathname + (rest ? "?" + rest : "") + location.hash);
}

const needed = "This page was opened without its token.";

// Said once, plainly, above everything: without the token nothing can
// be made or saved, and the page must not look as if it could.
function needAddress(why) {
  const notice = document.getElementById("needs-address");
  notice.textContent = why + " Open the address kalvox-live printed when it started" +
      " (the one ending in ?token=…) to edit and save the description.";
  notice.hidden = false;
  document.body.classList.add("needs-address");
  for (const button of document.querySelectorAll("#bar button")) button.disabled = true;
  // The editor takes no text that would be lost (editor.js makes it
  // read-only from the start when the token is missing).
  const made = document.querySelector("#editor .CodeMirror");
  if (made) made.CodeMirror.setOption("readOnly", true);
}
if (!token) needAddress(needed);

// The browser's cookies never go with a request, nor a cached answer
// comes back: the description on disk may change between two reads.
async function call(path, init) {
  if (!token) throw new Error(needed);
  const headers = Object.assign({ "X-Kalvox-Token": token }, init.headers);
  const reply = await fetch(path, Object.assign({}, init, { headers, credentials: "omit", cache: "no-store" }));
  if (reply.status === 403) {
    sessionStorage.removeItem(stored);
    needAddress("kalvox-live refused this page's token: it was started again, or this is not the address it printed.");
  }
  return reply;
}

export const hasToken = () => token !== null;

// A body of more than this many characters is made into bytes in a
// worker; a shorter one is sent as it is, at once (a millisecond or two of
// encoding, less than the worker's round trip).
const longBody = 1 << 18;
const sender = new Worker("sender-worker.js");
const sending = new Map();
let sends = 0;
sender.onmessage = (e) => {
  const done = sending.get(e.data.id);
  sending.delete(e.data.id);
  done(e.data.body);
};
const bodyOf = (text, type) => text.length <= longBody ? text : new Promise((done) => {
  const id = ++sends;
  sending.set(id, done);
  sender.postMessage({ id, text, type });
});

const post = async (path, text, type) => call(path, {
  method: "POST",
  headers: { "Content-Type": type },
  body: await bodyOf(text, type),
});

// POST of a JSON body.
export const api = (path, body) => post(path, JSON.stringify(body), "application/json");

export const apiGet = (path) => call(path, { method: "GET" });

// POST of a description as the body itself, its other fields in the
// address: a description of megabytes costs nothing to send so.
export const apiText = (path, fields, text) =>
  post(path + "?" + new URLSearchParams(fields), text, "text/plain; charset=utf-8");

// A render's or the harmonics' answer: a 32-bit little-endian length J, J
// bytes of JSON, zeros to a multiple of 8, then the numbers in binary. A
// list of numbers is named in the JSON by [offset, count] into that data;
// each starts at a multiple of 8, so it is read in place as a typed array
// (every browser's byte order is little-endian, as the data's is).
export async function answerOf(reply) {
  const bytes = await reply.arrayBuffer();
  const cut = new Error("the server's answer is cut short");
  if (bytes.byteLength < 4) throw cut;
  const length = new DataView(bytes).getUint32(0, true);
  if (4 + length > bytes.byteLength) throw cut;
  const json = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 4, length)));
  const start = (4 + length + 7) & ~7;
  const list = (Kind) => (named) => {
    if (!Array.isArray(named)) return named;
    const [offset, count] = named;
    if (start + offset + count * Kind.BYTES_PER_ELEMENT > bytes.byteLength) throw cut;
    return new Kind(bytes, start + offset, count);
  };
  return { json, int16: list(Int16Array), int32: list(Int32Array), float32: list(Float32Array) };
}

// For the browser's console and the page's tests.
window.kalvoxServer = { api, answerOf };
