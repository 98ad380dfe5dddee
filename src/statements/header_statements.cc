#include "statements/header_statements.h"

#include <cstdio>
#include <cstring>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"

namespace {

// Options that take a value: "option" word value, bounds inclusive.
struct value_option {
  const char* word;
  double run_context::*field;
  const char* bad_number;
  bool has_low;
  double low;
  const char* below_low;
  double high;
  const char* above_high;
};

const value_option value_options[] = {
    {"lowfreq", &run_context::o_lowfreq, "Lowfreq bad number.", true, 0.01,
     "Lowfreq must be >= 0.01", 8, "Lowfreq must be <= 8"},
    {"mindba", &run_context::o_mindba, "Mindba bad number.", false, 0, nullptr, -40,
     "Mindba must be <= -40"},
};

// Options that switch something on: "option" word, nothing after it.
struct flag_option {
  const char* word;
  int run_context::*field;
  const char* extra_words;
};

const flag_option flag_options[] = {
    {"debug", &run_context::o_debug, "Option debug has no additional arguments."},
    {"logws", &run_context::o_logws, "Option logws has no additional arguments."},
    {"mkplot", &run_context::o_mkplot, "Option mkplot has no additional arguments."},
    {"plotfreq", &run_context::o_plotfreq, "Option plotfreq has no additional arguments."},
    {"plotpause", &run_context::o_plotpause, "Option plotpause has no additional arguments."},
};

}  // namespace

namespace {

// The log and the bank go into the working folder or a folder below it:
// never to an absolute path, never up through "..".
bool stays_below(const char* name) {
  if (name[0] == '/') return false;
  for (const char* part = name; *part != '\0';) {
    const char* end = std::strchr(part, '/');
    std::size_t n = end == nullptr ? std::strlen(part) : static_cast<std::size_t>(end - part);
    if (n == 2 && part[0] == '.' && part[1] == '.') return false;
    part += n + (end == nullptr ? 0 : 1);
  }
  return true;
}

}  // namespace

void file_proc(run_context& m, char* name) {
  if (argc != 2) errex(m, 1, "Must have (only) a filename.");
  if (std::strlen(arg2) > 8) errex(m, 1, "Filename length must be <= 8.");
  if (std::strcmp(arg2, "init") == 0) errex(m, 1, "Filename cannot be init.");
  std::strcpy(name, arg2);
  std::snprintf(m.log_name, sizeof m.log_name, "%s.log", arg2);
  // Creating the log replaces a file of that name: never the description
  // or the template themselves.
  if (!stays_below(arg2) || is_same_file(m.log_name, m.in_fp) ||
      is_same_file(m.log_name, m.template_path))
    errex(m, 1, "Cannot open log file.");
  m.log_fp = std::fopen(m.log_name, "w");
  if (m.log_fp == nullptr) errex(m, 1, "Cannot open log file.");
}

void option_proc(run_context& m) {
  if (argc < 2) errex(m, 1, "Option must have at least one more argument.");
  for (const value_option& o : value_options) {
    if (std::strcmp(arg2, o.word) != 0) continue;
    if (argc != 3) errex(m, 1, "Incorrect number of arguments.");
    double v = real_word(m, arg3, o.bad_number);
    if (o.has_low && v < o.low) errex(m, 1, o.below_low);
    if (v > o.high) errex(m, 1, o.above_high);
    m.*o.field = v;
    return;
  }
  for (const flag_option& o : flag_options) {
    if (std::strcmp(arg2, o.word) != 0) continue;
    if (argc != 2) errex(m, 1, o.extra_words);
    m.*o.field = 1;
    return;
  }
  errex(m, 1, "Unknown option.");
}
