#include "statements/value_rules.h"

#include "core/errex.h"

namespace {

bool keeps(double v, const value_rule& r) {
  switch (r.kind) {
    case bound::any: return true;
    case bound::closed: return !(v < r.low) && !(v > r.high);
    case bound::upper_open: return !(v < r.low) && !(v >= r.high);
    case bound::lower_open: return !(v <= r.low) && !(v > r.high);
    case bound::nonzero: return v != 0;
  }
  return true;
}

}  // namespace

void check_value(run_context& m, double v, const value_rule& rule) {
  if (!keeps(v, rule)) errex(m, 1, rule.message);
}
