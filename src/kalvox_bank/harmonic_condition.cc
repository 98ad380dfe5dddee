#include "kalvox_bank/harmonic_condition.h"

namespace {

std::string condition(const std::string& words) { return "condition " + words + "\n"; }

// Every step-th harmonic from first to last, nothing between.
bool evenly_spaced(const std::vector<int>& kept, int& step) {
  step = kept.size() > 1 ? kept[1] - kept[0] : 1;
  for (std::size_t i = 1; i < kept.size(); ++i)
    if (kept[i] - kept[i - 1] != step) return false;
  return true;
}

}  // namespace

std::string condition_statements(const std::vector<int>& kept) {
  const int first = kept.front(), last = kept.back();
  int step = 1;
  if (evenly_spaced(kept, step)) {
    // A list without "and", "or" or "not" asks for all of its relations.
    std::string out;
    if (step > 1)
      out += condition("% " + std::to_string(step) + " " + std::to_string(first % step));
    if (first > step) out += condition(">= " + std::to_string(first));
    return out + condition("<= " + std::to_string(last));
  }
  // In postfix order: each run leaves one truth on the stack, and every
  // run after the first is joined to those before it at once, so that the
  // stack never holds more than three.
  std::string out;
  bool first_run = true;
  for (std::size_t i = 0; i < kept.size();) {
    std::size_t j = i;
    while (j + 1 < kept.size() && kept[j + 1] == kept[j] + 1) ++j;
    const int a = kept[i], b = kept[j];
    if (a == b) {
      out += condition("= " + std::to_string(a));
    } else {
      out += condition(">= " + std::to_string(a));
      out += condition("<= " + std::to_string(b));
      out += condition("and");
    }
    if (!first_run) out += condition("or");
    first_run = false;
    i = j + 1;
  }
  return out;
}
