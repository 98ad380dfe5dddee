/*
 * Shared command-line answers: asks_of_itself matches the three words anywhere, asked_of_itself
 * only as the sole argument, and the rest print the version, a wrong command line with its usage,
 * or an answer.
 */
#include "core/command_line.h"

#include <cstring>

bool asks_of_itself(const char* word) {
  return std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0 ||
         std::strcmp(word, "--version") == 0;
}

self_question asked_of_itself(int argc, char** argv) {
  if (argc != 2 || !asks_of_itself(argv[1])) return self_question::none;
  return std::strcmp(argv[1], "--version") == 0 ? self_question::version : self_question::help;
}

const char* const self_questions_help =
    "  -h, --help                     this help, asked for alone\n"
    "  --version                      the version, asked for alone\n";

std::string version_line(const char* program) {
  return std::string(program) + " " + KALVOX_VERSION + "\n";
}

int wrong_command_line(const char* program, const std::string& what, const std::string& usage,
                       std::FILE* err) {
  std::fprintf(err, "%s: %s\n%s", program, what.c_str(), usage.c_str());
  std::fflush(err);
  return 2;
}

int answered(const std::string& text, std::FILE* out) {
  std::fputs(text.c_str(), out);
  // Returns 1 if the flush fails or out's error flag is set, whether from this write or an earlier
  // one.
  return std::fflush(out) == 0 && std::ferror(out) == 0 ? 0 : 1;
}
