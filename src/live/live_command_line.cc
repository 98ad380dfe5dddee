/*
 * Reads kalvox-live's arguments into live_options. A help or version request is answered first by
 * the shared command-line code. After that, each word is either one of the four number options,
 * checked against its own range and stored through its table entry, or the one description. The
 * number_options table drives the parsing, the error texts and the help's list alike, so an entry
 * added there is both parsed and shown.
 */
#include "live/live_command_line.h"

#include <cstdint>
#include <cstdlib>

#include "core/command_line.h"

namespace {

const char* const usage =
    "Usage:  kalvox-live [description] [--port N] [--time-limit SECONDS] [--memory-limit MB]"
    " [--file-limit MB]\n";

// An option and the number it takes: its range, whether it has a
// fraction, and for the help what it does and its number unless given.
struct number_option {
  const char* name;
  const char* value;  // as the usage writes it
  double low, high;
  bool whole;
  void (*store)(live_options& o, double n);
  const char* does;
  double (*unless_given)();  // null: no number
};

// The ranges: port 1 to 65535, whole; time limit 0.001 to 86400 seconds, with a fraction allowed;
// memory and file limits in whole megabytes up to 1 << 24, which is 16777216. The numbers the help
// shows are read from a fresh render_budget, so they follow its initialisers.
const number_option number_options[] = {
    {"--port", "N", 1, 65535, true, [](live_options& o, double n) { o.port = static_cast<int>(n); },
     "listen on port N, not on a free one", nullptr},
    {"--time-limit", "SECONDS", 0.001, 86400, false,
     [](live_options& o, double n) { o.budget.seconds = n; }, "end a render taking longer",
     [] { return render_budget().seconds; }},
    {"--memory-limit", "MB", 16, 1 << 24, true,
     [](live_options& o, double n) { o.budget.megabytes = static_cast<std::int64_t>(n); },
     "end a render needing more memory",
     [] { return static_cast<double>(render_budget().megabytes); }},
    {"--file-limit", "MB", 1, 1 << 24, true,
     [](live_options& o, double n) { o.budget.file_megabytes = static_cast<std::int64_t>(n); },
     "stop a render writing a larger file",
     [] { return static_cast<double>(render_budget().file_megabytes); }},
};

std::string help() {
  std::string text = std::string(usage) +
                     "\n"
                     "Serves a page on 127.0.0.1 where a description is edited and every wave\n"
                     "and sample it makes is seen as it is typed. The first line printed is the\n"
                     "page's address, with its secret token.\n"
                     "\n"
                     "Options:\n";
  for (const number_option& n : number_options) {
    char line[160];
    // The name and its value word are padded to 29 columns so the descriptions line up, for
    // example "--time-limit SECONDS" followed by spaces.
    std::snprintf(line, sizeof line, "  %-29s  %s", (std::string(n.name) + " " + n.value).c_str(),
                  n.does);
    text += line;
    if (n.unless_given != nullptr) {
      // %.10g prints the number without trailing zeros, so 16 is shown as 16, not 16.000000;
      // --port has no unless_given and shows none.
      std::snprintf(line, sizeof line, " (%.10g)", n.unless_given());
      text += line;
    }
    text += "\n";
  }
  return text + self_questions_help +
         "\n"
         "The manual: man kalvox-live\n";
}

// A number as the manual writes it: digits, a point and digits, nothing
// else (no blanks, no sign, no hexadecimal).
bool parse_number(const char* text, double low, double high, bool whole, double& value) {
  const char* p = text;
  std::size_t digits = 0, points = 0;
  for (; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9')
      ++digits;
    else if (*p == '.' && !whole)
      ++points;
    else
      return false;
  }
  // Refuses "", "." and "1.2.3", while "5." and ".5" pass and strtod reads them as 5 and 0.5. When
  // whole is set, any point has already failed in the loop.
  if (digits == 0 || points > 1) return false;
  const double n = std::strtod(text, nullptr);
  // Written negated so that NaN would also fail. Example: "0" for --time-limit fails because 0 <
  // 0.001, and a very long digit string that strtod takes to infinity fails against high.
  if (!(n >= low && n <= high)) return false;
  value = n;
  return true;
}

std::string range_of(const number_option& option) {
  char range[96];
  std::snprintf(range, sizeof range, "%s %.10g to %.10g",
                option.whole ? "a whole number," : "a number,", option.low, option.high);
  return range;
}

// What is wrong with the command line, or "" when the server may start.
std::string wrong_with(int argc, char** argv, live_options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const number_option* option = nullptr;
    // Names match only exactly, so "--port=80" falls through to the unknown-option branch.
    for (const number_option& n : number_options)
      if (word == n.name) option = &n;
    if (option != nullptr) {
      if (i + 1 == argc) return word + " needs " + option->value + ": " + range_of(*option);
      double n = 0;
      // The next word is taken as the value whatever it looks like, so "--port --help" reports
      // "--help" as a bad number.
      if (!parse_number(argv[++i], option->low, option->high, option->whole, n))
        return word + " takes " + range_of(*option) + ", not `" + argv[i] + "`";
      option->store(o, n);
    } else if (asks_of_itself(argv[i])) {
      return "`" + word + "` is given alone";
    } else if (word[0] == '-') {
      return "`" + word +
             "` is no option: --port, --time-limit, --memory-limit and --file-limit are, "
             "and -h, --help and --version alone";
    } else if (!o.description.empty()) {
      return "one description only: `" + o.description + "`, then `" + word + "`";
    } else {
      o.description = word;
    }
  }
  return "";
}

}  // namespace

int read_command_line(int argc, char** argv, live_options& o, std::FILE* out, std::FILE* err) {
  switch (asked_of_itself(argc, argv)) {
    case self_question::help: return answered(help(), out);
    case self_question::version: return answered(version_line("kalvox-live"), out);
    case self_question::none: break;
  }
  const std::string wrong = wrong_with(argc, argv, o);
  if (!wrong.empty()) return wrong_command_line("kalvox-live", wrong, usage, err);
  // -1 tells the caller to start the server with o as filled. When an error is returned instead, o
  // may hold the options read before it.
  return -1;
}
