// The description language for the editor, read as kalvox reads it: a line
// whose very first character is "#" is a comment; on any other line the
// first word is the statement (a ":" after it is allowed), and the words
// after it are numbers or names.

// Every word a statement can begin with: the sequencer's transitions
// (src/sequencer/transitions.cc).
const kalvoxStatements = new Set([
  "file", "option", "voice", "set", "offset", "scale", "point", "filter", "gpoint",
  "formant", "split", "note", "condition", "wave", "sample", "harmonic",
]);

const kalvoxNumber = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;

CodeMirror.defineMode("kalvox", () => ({
  startState: () => ({ words: 0 }),
  copyState: (s) => ({ words: s.words }),
  token(stream, state) {
    if (stream.sol()) {
      state.words = 0;
      if (stream.peek() === "#") {
        stream.skipToEnd();
        return "comment";
      }
    }
    if (stream.eatSpace()) return null;
    const word = stream.match(/^\S+/)[0];
    state.words += 1;
    if (state.words === 1)
      return kalvoxStatements.has(word.replace(/:$/, "")) ? "keyword" : "unknown-statement";
    return kalvoxNumber.test(word) ? "number" : "atom";
  },
  lineComment: "#",
}));
