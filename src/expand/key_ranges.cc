#include "expand/key_ranges.h"

#include <algorithm>
#include <string>

#include "core/diagnostics.h"
#include "core/run_context.h"

namespace {

// The words of the `sample` statement that hold its low and high keys.
constexpr int low_word = 3;
constexpr int high_word = 4;

std::string range(int low, int high) { return std::to_string(low) + " to " + std::to_string(high); }

std::string keys(int low, int high) {
  return low == high ? "key " + std::to_string(low) : "keys " + range(low, high);
}

std::string quoted(const char* name) { return std::string("`") + name + "`"; }

// A key split plays one sample on every key: an earlier sample of the
// wave whose range shares keys with this one is named.
void warn_of_overlap(run_context& m, const sample& s) {
  for (const sample* e = m.w_cur->samples; e != &s; e = e->next) {
    const int from = std::max(e->low, s.low), to = std::min(e->high, s.high);
    if (from > to) continue;
    warn(m, e->low <= s.low ? low_word : high_word, 0,
         "sample " + quoted(s.name) + " shares " + keys(from, to) + " with " + quoted(e->name) +
             " of the same wave",
         {quoted(e->name) + " plays " + keys(e->low, e->high) + ", this sample " +
              keys(s.low, s.high) + ": a key in both ranges calls up both samples, where a key "
              "split gives every key one"});
    return;
  }
}

void warn_of_reach(run_context& m, const sample& s) {
  if (m.v_low < 0 || (s.low >= m.v_low && s.high <= m.v_high)) return;
  warn(m, s.low < m.v_low ? low_word : high_word, 0,
       "the keys of sample " + quoted(s.name) + ", " + range(s.low, s.high) +
           ", reach outside its voice's range, " + range(m.v_low, m.v_high),
       {"the voice's range is the low and high notes of its `voice` statement; widen it, or "
        "narrow the sample's"});
}

}  // namespace

void warn_of_key_range(run_context& m, const sample& s) {
  warn_of_overlap(m, s);
  warn_of_reach(m, s);
}
