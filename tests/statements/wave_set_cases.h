// The small wave set that the statement tests write their statements
// into, and the checks their tables of cases share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/run_kalvox.h"

namespace kalvox_test {

// Lines 1 to 3; the statements under test start at line 4. Notes 60..62
// in a split of 12: one sample centred on note 60 (261.6 Hz), with
// harmonics 1 to 3 at 0, 1 and 1.585 octaves above the fundamental
// (261.6, 523.3 and 784.9 Hz).
inline const std::string voice_and_set = "voice Str St 0 60 62\nset\n";
inline const std::string one_split = "split 12\ncondition < 4\n";
inline constexpr long one_sample_bytes = 342;

struct refused_statements {
  const char* statements;  // from line 4 on
  int line;
  const char* message;
};

// tail closes the wave set after the statements under test.
inline void expect_refused(const refused_statements& c, const std::string& tail = one_split) {
  SCOPED_TRACE(c.statements);
  expect_refused("file bank\n" + voice_and_set + c.statements + "\n" + tail, c.line, c.message);
}

// What an accepted statement does to the bank, against the same wave set
// without it.
enum class effect { same, differs };

inline void expect_effect(const run_result& r, const run_result& without, effect on_bank) {
  if (on_bank == effect::same) {
    EXPECT_TRUE(r.bank == without.bank);
  } else {
    EXPECT_FALSE(r.bank == without.bank);
  }
}

}  // namespace kalvox_test
