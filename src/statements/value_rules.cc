/*
 * check_value asks keeps whether v lies inside the rule's bound and, only when it does not, builds
 * the range text with range_of and ends the run through refuse_range with the rule's message.
 */
#include "statements/value_rules.h"

#include <cstdio>
#include <string>

#include "core/errex.h"
#include "reader/number_words.h"

namespace {

bool keeps(double v, const value_rule& r) {
  switch (r.kind) {
    case bound::any: return true;
    // Written as negated comparisons, so a v that is not a number passes every bound here, nonzero
    // included.
    case bound::closed: return !(v < r.low) && !(v > r.high);
    case bound::upper_open: return !(v < r.low) && !(v >= r.high);
    case bound::lower_open: return !(v <= r.low) && !(v > r.high);
    case bound::nonzero: return v != 0;
  }
  return true;
}

std::string range_of(const value_rule& r) {
  char text[160];
  switch (r.kind) {
    case bound::closed: std::snprintf(text, sizeof text, "the range is %g to %g", r.low, r.high); break;
    case bound::upper_open:
      std::snprintf(text, sizeof text, "the range is %g up to, not including, %g", r.low, r.high);
      break;
    case bound::lower_open:
      std::snprintf(text, sizeof text, "the range is above %g, up to %g", r.low, r.high);
      break;
    // Only nonzero arrives here with a failing v, since keeps passes every v under bound::any.
    default: std::snprintf(text, sizeof text, "any number but 0"); break;
  }
  return text;
}

}  // namespace

void check_value(run_context& m, const char* word, double v, const value_rule& rule) {
  if (!keeps(v, rule)) refuse_range(m, word, rule.message, range_of(rule));
}
