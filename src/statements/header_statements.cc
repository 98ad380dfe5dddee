#include "statements/header_statements.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"
#include "core/sampler_units.h"
#include "core/temporaries.h"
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
    {"lowfreq", &run_context::o_lowfreq, "Lowfreq bad number.", true, lowest_hz,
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

// The name's last component, whatever the spelling of the folders before
// it: "./init" names the template as surely as "init" does.
bool names_template(const char* name) {
  std::size_t end = std::strlen(name);
  while (end > 0 && name[end - 1] == '/') --end;
  std::size_t start = end;
  while (start > 0 && name[start - 1] != '/') --start;
  return end - start == 4 && std::strncmp(name + start, "init", 4) == 0;
}

// The log and the bank go into the working folder or a real folder below
// it: never to an absolute path, never up through "..", and never to a
// name that is only a folder. That no folder on the way is a link, the
// lock and the files themselves make sure as they are made.
bool stays_below(const char* name) {
  if (name[0] == '/' || name[0] == '\0' || name[std::strlen(name) - 1] == '/') return false;
  for (const char* part = name; part != nullptr; part = std::strchr(part, '/')) {
    if (*part == '/') ++part;
    if (std::strncmp(part, "..", 2) == 0 && (part[2] == '/' || part[2] == '\0')) return false;
  }
  return true;
}

// The name without its folders; a name that is only folders stays whole,
// and is refused as one.
const char* last_part(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash != nullptr && slash[1] != '\0' ? slash + 1 : name;
}

}  // namespace

void file_proc(run_context& m, char* name) {
  if (argc != 2) errex(m, 1, "Must have (only) a filename.");
  if (std::strlen(arg2) > 8)
    errex_refused(m, "Filename length must be <= 8.",
                  saying(2, "has " + std::to_string(std::strlen(arg2)) + " characters; a bank's name has at most 8"));
  if (names_template(arg2))
    errex_refused(m, "Filename cannot be init.", saying(2, "would write over the template, init.s1m"));
  const char* const named = m.watch.bank_here ? last_part(arg2) : arg2;
  std::strcpy(name, named);
  const char* const cannot_open = "Cannot open log file.";
  // The name is 8 characters at most by now; were it ever cut, the run
  // would open a file of another name.
  auto with_ending = [&](char* to, std::size_t size, const char* ending) {
    if (std::snprintf(to, size, "%s%s", named, ending) >= static_cast<int>(size))
      errex(m, 1, cannot_open);
  };
  with_ending(m.log_name, sizeof m.log_name, ".log");
  if (!stays_below(named)) errex(m, 1, cannot_open);
  // One run at a time on a bank: a second waits here for the first to put
  // its bank and log in place, and never mixes its own with them.
  char bank[sizeof m.s1m_name];
  with_ending(bank, sizeof bank, ".s1m");
  if (!take_lock(bank)) errex(m, 1, cannot_open);
  // The log replaces a file of its name: never the description or the
  // template themselves.
  if (!replaceable(m.log_name, m.in_fp, m.template_path)) errex(m, 1, cannot_open);
  if (!create_temporary(m.log_file, m.log_name)) errex(m, 1, cannot_open);
  m.log_fp = &m.log_file;
}

void option_proc(run_context& m) {
  if (argc < 2) errex(m, 1, "Option must have at least one more argument.");
  for (const value_option& o : value_options) {
    if (std::strcmp(arg2, o.word) != 0) continue;
    if (argc != 3) errex(m, 1, "Incorrect number of arguments.");
    double v = real_word(m, arg3, o.bad_number);
    char range[80];
    if (o.has_low)
      std::snprintf(range, sizeof range, "the range is %g to %g", o.low, o.high);
    else
      std::snprintf(range, sizeof range, "the largest value is %g", o.high);
    if (o.has_low && v < o.low) refuse_range(m, arg3, o.below_low, range);
    if (v > o.high) refuse_range(m, arg3, o.above_high, range);
    m.*o.field = v;
    return;
  }
  for (const flag_option& o : flag_options) {
    if (std::strcmp(arg2, o.word) != 0) continue;
    if (argc != 2)
      errex_refused(m, o.extra_words, saying(3, "is one word too many: `" + std::string(o.word) + "` takes none"));
    m.*o.field = 1;
    return;
  }
  std::vector<std::string> options = names_of(value_options, &value_option::word);
  for (const std::string& name : names_of(flag_options, &flag_option::word)) options.push_back(name);
  errex_refused(m, "Unknown option.", one_of(2, options));
}
