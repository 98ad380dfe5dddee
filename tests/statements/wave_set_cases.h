// The small wave set that the statement tests write their statements
// into, and the checks their tables of cases share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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

// Statements that are all accepted, after which the wave cannot be made:
// the run stops at wave Str1 with this message.
struct stopped_statements {
  const char* statements;  // from line 4 on
  const char* wave_error;
};

inline void expect_stopped(const stopped_statements& c,
                           const std::string& voice_and_set_lines = voice_and_set) {
  SCOPED_TRACE(c.statements);
  run_result r =
      run_description("file bank\n" + voice_and_set_lines + c.statements + "\n" + one_split);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, wave_error_log("Str1", c.wave_error));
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

// ------------------------------------------------ the debug listing
//
// With "option debug" the log lists, under "wave_set_list_dump", every
// wave set as it was read: each offset with the scales of its level and
// phase, each filter with its type number, its four parameters, their
// scales and its graph points, each formant, each split with its notes
// and conditions. Under "wave_list_dump" follows every sample with the
// harmonics it is made of, each offset, filter and formant applied.

using dump_lines = std::vector<std::string>;

inline dump_lines log_lines(const std::string& log) {
  dump_lines lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line of the wave-set listing, blank ones left out.
inline dump_lines wave_set_dump(const std::string& log) {
  dump_lines found;
  bool listing = false;
  for (const std::string& line : log_lines(log)) {
    if (line == "wave_set_list_dump") {
      listing = true;
    } else if (line == "wave_list_dump") {
      break;
    } else if (listing && !line.empty()) {
      found.push_back(line);
    }
  }
  return found;
}

// The harmonic lines of sample number n in the wave listing.
inline dump_lines harmonics_of(const std::string& log, int sample) {
  char heading[32];
  std::snprintf(heading, sizeof heading, "  Sample No %04d ", sample);
  dump_lines found;
  bool listing = false, in_sample = false;
  for (const std::string& line : log_lines(log)) {
    if (line == "wave_list_dump") {
      listing = true;
    } else if (!listing) {
      continue;
    } else if (line.rfind("  Sample No ", 0) == 0 || line.rfind("Wave Number ", 0) == 0) {
      in_sample = line.rfind(heading, 0) == 0;
    } else if (in_sample && line.rfind("    Harmonic Number ", 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// The listing holds the statements' lines and after them the split's,
// nothing else: no field read into the wrong record, none lost.
inline void expect_wave_set_dump(const run_result& r, dump_lines statements,
                                 const dump_lines& split) {
  statements.insert(statements.end(), split.begin(), split.end());
  EXPECT_EQ(wave_set_dump(r.log), statements);
}

// one_split over notes 60..62, as listed: harmonics below 4.
inline const dump_lines one_split_dump = {
    "  Wave Split  notes 12",
    "    center 060 low 060 high 062 ",
    "    relation 1 harmonic 0004 frequency -1   divisor -01 remainder -01",
};

// Harmonics 1 to 3 as no statement has touched them: 0 dB, phase 0.
inline const dump_lines plain_harmonics = {
    "    Harmonic Number 0001  Level          0  Phase          0",
    "    Harmonic Number 0002  Level          0  Phase          0",
    "    Harmonic Number 0003  Level          0  Phase          0",
};

}  // namespace kalvox_test
