/*
 * Turns a failed run or a warning into a diagnostic with a line, a column and notes, and hands it
 * to the run_context's listener through report. failure_diagnostic uses the context's statement
 * place and refusal. It picks the word to point at, then adds notes from a hint matched by exact
 * file message, a hint about the line itself, the refusal's own words, a near choice from
 * closest_choice, or the statement as read. one_of and saying build refusals.
 */
#include "core/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>
#include <utility>

#include "core/run_context.h"

namespace {

std::string quoted(const std::string& word) { return "`" + word + "`"; }

std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Letters left out, added, changed or two of them swapped: one slip each.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the fewest slips between the first i letters of a and the first j of b; "wvae"
  // against "wave" is 1, through the swap step.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// What to do about failures of files rather than of the words of a
// statement, by message.
struct file_hint {
  const char* message;
  const char* note;
};

// Matched against the whole message, so a message that differs by one character gets no note.
const file_hint file_hints[] = {
    {"Cannot open input file.",
     "the description is the first word of the command line: kalvox DESCRIPTION [TEMPLATE]"},
    {"Cannot open init.s1m for reading.",
     "the template is init.s1m in the current folder unless its path follows the description's "
     "name: kalvox DESCRIPTION TEMPLATE"},
    {"Cannot read input file.", "the description could not be read to its end"},
    {"Cannot open log file.",
     "the log is written under the `file` statement's name, below the current folder, which "
     "must be writable"},
    {"Cannot open outputfile (s1m).",
     "the bank is written under the `file` statement's name, below the current folder, which "
     "must be writable"},
};

const char* file_note(const char* msg) {
  for (const file_hint& h : file_hints)
    if (std::strcmp(h.message, msg) == 0) return h.note;
  return nullptr;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + quoted(w);
  return out;
}

const char byte_order_mark[] = "\xEF\xBB\xBF";

// What the reader makes of the line itself, whatever the statement then
// refused: a byte-order mark before the first word, the spilled end of a
// long comment, a "#" that does not start its line.
bool line_hint(const statement_place& p, const std::string& first, std::vector<std::string>& notes) {
  if (first.compare(0, 3, byte_order_mark) == 0) {
    notes.push_back("the description begins with a byte-order mark, invisible in most editors, "
                    "so its first word reads " + quoted(first.substr(3)) + " with three bytes before it");
    notes.push_back("save the description as UTF-8 without a byte-order mark");
    return true;
  }
  if (p.rest_of_comment) {
    notes.push_back("this is the end of a comment line longer than 119 characters: lines are read "
                    "in pieces of 119 characters, and the rest of the comment is read as a statement");
    notes.push_back("break the comment into lines of at most 119 characters, each starting with `#`");
    return true;
  }
  if (first[0] == '#') {
    notes.push_back("`#` starts a comment only in column 1; after blanks, " + quoted(first) +
                    " is read as a statement's first word");
    notes.push_back("remove the blanks before `#`");
    return true;
  }
  return false;
}

// A "#" among a statement's words is a word like any other.
int inline_comment(const statement_place& p, int count) {
  // Word 1 is left to line_hint; the result is 1-based, so the words wave, x, #a give 3, and 0
  // means none.
  for (int k = 1; k < count; ++k)
    if (p.words[k][0] == '#') return k + 1;
  return 0;
}

std::string without_line_end(const char* msg) {
  std::string s = msg;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void statement_hint(const run_context& m, const char* msg, diagnostic& d) {
  const statement_place& p = m.place;
  const refusal& r = m.refused;
  // Only the 11 characters of the prefix are compared, so anything after "End of file" still
  // counts.
  const bool at_end = std::strncmp(msg, "End of file", 11) == 0;
  const int count = p.word_count != nullptr ? *p.word_count : 0;
  if (at_end || count == 0) {
    d.line = std::max<std::int64_t>(p.lines_seen, 1);
    d.column = 1;
    if (!r.choices.empty())
      d.notes.push_back("the description ends where one of these was still needed: " + joined(r.choices));
    return;
  }
  if (const char* note = file_note(msg)) d.notes.push_back(note);
  // The refusal's word is 1-based; 0, or a number past the statement's words, falls back to the
  // first word.
  int word = r.word > 0 && r.word <= count ? r.word : 1;
  // A `#` among the words is blamed only when the refusal's word is 0.
  const int comment = r.word == 0 ? inline_comment(p, count) : 0;
  if (comment != 0) word = comment;
  d.line = p.line;
  d.column = p.columns[word - 1];
  const std::string text = p.words[word - 1];
  // A hint about the line replaces every note that would follow.
  if (word == 1 && line_hint(p, text, d.notes)) return;
  if (comment != 0) {
    d.notes.push_back(quoted(text) + " is a word of the statement: `#` starts a comment only in column 1");
    d.notes.push_back("put the comment on a line of its own, with `#` in column 1");
    return;
  }
  if (!r.said.empty()) d.notes.push_back(quoted(text) + " " + r.said);
  // The refusal's own words take the place of the list of choices.
  if (!r.choices.empty() && r.said.empty()) {
    d.notes.push_back(quoted(text) + " is not one of " + joined(r.choices));
    std::string near = closest_choice(text, r.choices);
    if (!near.empty()) d.notes.push_back("did you mean " + quoted(near) + "?");
  }
  if (!r.range.empty()) d.notes.push_back("read " + quoted(text) + "; " + r.range);
  if (!r.advice.empty()) d.notes.push_back(r.advice);
  // At least the words the statement was read as, quoted.
  if (d.notes.empty()) {
    std::string statement;
    for (int k = 0; k < count; ++k) statement += (k > 0 ? " " : "") + std::string(p.words[k]);
    d.notes.push_back("the statement as read: " + quoted(statement));
  }
}

}  // namespace

std::string closest_choice(const std::string& word, const std::vector<std::string>& choices) {
  const std::string w = lower(word);
  std::string best;
  // Ranked by slips, then a real slip before a choice that only begins the
  // word, then a choice as long as the word (">=" for "=>").
  std::tuple<std::size_t, bool, bool> best_rank{static_cast<std::size_t>(-1), true, true};
  for (const std::string& c : choices) {
    const std::string l = lower(c);
    std::size_t score = edit_distance(w, l);
    // "Strings" for the category "St": the choice begins the word.
    const bool begins = score > 1 && l.size() >= 2 && w.compare(0, l.size(), l) == 0;
    if (begins) score = 1;
    // ">=" against "=>" is one swap with equal lengths, ranking (1, false, false), ahead of any
    // 1-slip choice that only begins the word.
    const std::tuple<std::size_t, bool, bool> rank{score, begins, l.size() != w.size()};
    if (rank < best_rank) {
      best_rank = rank;
      best = c;
    }
  }
  const std::size_t best_score = std::get<0>(best_rank);
  // One slip per three letters, at least one, and fewer slips than the word has letters: a
  // one-letter word gets only an exact match, and "sinus" allows one slip.
  const std::size_t near_enough = std::max<std::size_t>(1, w.size() / 3);
  if (best_score > near_enough || best_score >= w.size()) return "";
  return best;
}

refusal one_of(int word, std::vector<std::string> choices) {
  refusal why;
  why.word = word;
  why.choices = std::move(choices);
  return why;
}

refusal saying(int word, std::string said) {
  refusal why;
  why.word = word;
  why.said = std::move(said);
  return why;
}

diagnostic failure_diagnostic(const run_context& m, int flag, const char* wave, const char* msg) {
  diagnostic d;
  d.message = without_line_end(msg);
  // With a nonzero flag the notes come from the statement being read; with flag 0 the wave's name,
  // when given, comes first.
  if (flag != 0)
    statement_hint(m, msg, d);
  else if (wave != nullptr)
    d.notes.push_back("while making the wave " + quoted(wave));
  // With flag 0 and advice in the refusal, the advice is added; in every other case a known file
  // message adds its note.
  if (flag == 0 && !m.refused.advice.empty()) d.notes.push_back(m.refused.advice);
  else if (const char* note = file_note(msg))
    d.notes.push_back(note);
  return d;
}

void warn(run_context& m, int word, int column, const std::string& msg,
          const std::vector<std::string>& notes) {
  // A word number above 0 is 1-based and gives that word's column; otherwise the column passed in
  // is used.
  warn_at(m, m.place.line, word > 0 ? m.place.columns[word - 1] : column, msg, notes);
}

void warn_at(const run_context& m, std::int64_t line, int column, const std::string& msg,
             const std::vector<std::string>& notes) {
  diagnostic d;
  d.level = severity::warning;
  d.line = line;
  d.column = column;
  d.message = msg;
  d.notes = notes;
  report(m, d);
}

void report(const run_context& m, const diagnostic& d) {
  // Without a listener the diagnostic is dropped.
  if (m.listener.take != nullptr) m.listener.take(m.listener.to, d);
}
