#include "reader/number_words.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/errex.h"
#include "reader/line_reader.h"

int aconvi(const char* word, int* result) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(word, &end, 10);
  bool range = errno == ERANGE || v < INT_MIN || v > INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  if (v > INT_MAX) v = INT_MAX;
  *result = static_cast<int>(v);
  if (range) return -1;
  if (end == word || *end != '\0') return -2;
  return 0;
}

int aconvd(const char* word, double* result) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(word, &end);
  *result = v;
  if (errno == ERANGE) return -1;
  if (end == word || *end != '\0') return -2;
  // A not-a-number compares false with every bound and would slip through
  // the statements' range checks: no musician means one. An infinity is a
  // number like any other and fails the bounds it meets.
  if (std::isnan(v)) return -2;
  return 0;
}

namespace {

[[noreturn]] void refuse_number(run_context& m, const char* word, const char* bad, int code,
                                const char* kind) {
  refusal why;
  why.word = word_number(word);
  why.said = code == -1 ? "lies beyond what a number can hold" : std::string("is not ") + kind;
  errex_refused(m, bad, why);
}

}  // namespace

void refuse_range(run_context& m, const char* word, const char* msg, const std::string& range) {
  refusal why;
  why.word = word_number(word);
  why.range = range;
  errex_refused(m, msg, why);
}

int int_word(run_context& m, const char* word, const char* bad) {
  int v = 0;
  if (int code = aconvi(word, &v)) refuse_number(m, word, bad, code, "a whole number");
  return v;
}

double real_word(run_context& m, const char* word, const char* bad) {
  double v = 0;
  if (int code = aconvd(word, &v)) refuse_number(m, word, bad, code, "a number");
  return v;
}
