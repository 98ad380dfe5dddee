// A long request body made into bytes off the page's main thread. The
// browser encodes a string body in the thread that sends it: for a
// description of megabytes, every harmonic written out, that alone held
// the page a fifth of a second after every edit or save. A Blob made here
// goes back by reference, and sending it costs the page nothing.
"use strict";

onmessage = (e) => {
  const { id, text, type } = e.data;
  postMessage({ id, body: new Blob([text], { type }) });
};
