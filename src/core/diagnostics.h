// What went wrong or looks wrong, as data: where in the description (as an
// editor counts lines and columns), how bad, the message and a hint. The
// error exit builds one from every failure, the reader and the statements
// build warnings; the driver decides where they go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct run_context;

enum class severity { error, warning };

struct diagnostic {
  std::int64_t line = 0;  // 0: the message belongs to no line
  int column = 0;         // byte column of the word, from 1; 0 with line 0
  severity level = severity::error;
  std::string message;
  std::vector<std::string> notes;  // the hint, one sentence a line
};

// Where the statement being read lies in the description. The reader fills
// it in; lines and columns are the editor's, whatever pieces a line longer
// than 119 characters is read in.
struct statement_place {
  std::int64_t line = 0;         // editor line of the statement
  int columns[8] = {};           // byte column of each stored word
  std::int64_t lines_seen = 0;   // editor lines begun so far
  bool rest_of_comment = false;  // the statement is the spilled end of a long comment
  int piece_at = 0;              // bytes of the editor line read in earlier pieces
  bool comment_line = false;     // the editor line begins with "#"
  const char* const* words = nullptr;
  const int* word_count = nullptr;
};

// What a statement says about the word it refuses, before it ends the run:
// which word (1..8; 0 the statement's keyword), the valid choices, what is
// wrong with it (said after the quoted word), the range it broke.
struct refusal {
  int word = 0;
  std::vector<std::string> choices;
  std::string said;
  std::string range;
  std::string advice;  // a last sentence: what to do
};

// The word refused, and the words that would have done.
refusal one_of(int word, std::vector<std::string> choices);

// The word refused, and what is wrong with it.
refusal saying(int word, std::string said);

// Where reports go; the driver sets it. Null: nowhere.
struct diagnostic_listener {
  void (*take)(void* to, const diagnostic& d) = nullptr;
  void* to = nullptr;
};

// The diagnostic of a failure that the error exit writes as
// "Error (line ...)" (flag non-zero) or without a line (of the named wave,
// or of none: null).
diagnostic failure_diagnostic(const run_context& m, int flag, const char* wave, const char* msg);

// A warning at word (1..8) of the current statement, or at a column of
// its line when word is 0.
void warn(run_context& m, int word, int column, const std::string& msg,
          const std::vector<std::string>& notes);

// A warning at a line and column of the description read earlier (line 0:
// none).
void warn_at(const run_context& m, std::int64_t line, int column, const std::string& msg,
             const std::vector<std::string>& notes);

void report(const run_context& m, const diagnostic& d);

// The choice nearest to word, as a musician's slip would make it; empty
// when none is near enough to be the one meant.
std::string closest_choice(const std::string& word, const std::vector<std::string>& choices);

// The names in the first column of a statement's table of words.
template <class Row, std::size_t N>
std::vector<std::string> names_of(const Row (&rows)[N], const char* Row::*name) {
  std::vector<std::string> names;
  for (const Row& r : rows) names.push_back(r.*name);
  return names;
}
