// What the page holds between events, in one place: every module reads
// and writes it here rather than in names of its own that others reach
// into.
export const state = {
  // This page's id among the pages open on the server: its requests are
  // ordered by serial within it.
  page: Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, "0")).join(""),
  serial: 0,        // of the newest render asked for
  shownSerial: 0,   // of the answer on show
  // The newest answer that made a bank, and its serial: while the
  // description is refused half typed, its waves stay in sight, marked as
  // those of an older text, and the keyboard plays them.
  answer: null,
  answerSerial: 0,
  selectedSample: 0,
  // The description's file as the page last read or wrote it: its text,
  // the editor's change generation of that text, the server's name for
  // that state of the file, and its name (empty for a page started on no
  // file); and the bank or sound file its text was made from, until the
  // text is first saved.
  file: { text: "", generation: 0, version: "", name: "", from: "" },
  // While a long description goes into the editor a slice at a time.
  loading: false,
};
