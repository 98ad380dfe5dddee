// A bank made back into its description, and made again from it by kalvox
// with the same template: the same header to the byte, every point within
// 2 steps of the stored one and under half a step RMS, for every bank the
// examples and the benchmarks make; the voices and their normalisation
// found from the waves' names and the samples' peaks; what cannot be made
// again said where it stands and on standard error; and the harmonics
// near half the point rate never described louder than they were made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_banks.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/bank_tools.h"
#include "s1m/s1m_layout.h"
#include "support/case_names.h"
#include "support/run_kalvox.h"

namespace describe_bank_test {

using namespace kalvox_test;

// The name a description's file statement gives its bank.
std::string bank_name_of(const std::string& description) {
  const std::string text = "\n" + description;
  const std::size_t at = text.find("\nfile ") + 6;
  return text.substr(at, text.find('\n', at) - at);
}

// How far one bank's points lie from another's, sample by sample.
struct distance {
  double most = 0, rms = 0;
};

std::vector<distance> distances(const std::string& made, const std::string& again) {
  const bank a = read_bank(made), b = read_bank(again);
  std::vector<distance> out;
  for (std::size_t s = 0; s < a.samples.size() && s < b.samples.size(); ++s) {
    const std::vector<std::int16_t> x = read_points(a, a.samples[s]),
                                    y = read_points(b, b.samples[s]);
    distance d;
    double sum = 0;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
      const double apart = std::fabs(static_cast<double>(x[i]) - y[i]);
      d.most = std::max(d.most, apart);
      sum += apart * apart;
    }
    d.rms = std::sqrt(sum / static_cast<double>(x.size()));
    out.push_back(d);
  }
  return out;
}

std::vector<unsigned char> header_of(const std::vector<unsigned char>& bank) {
  return std::vector<unsigned char>(
      bank.begin(), bank.begin() + std::min<std::size_t>(bank.size(), s1m_header_size));
}

// A bank made of a description, described, and made again from what
// describe wrote, each in a folder of its own with the same template.
struct round_trip {
  tool_run described;
  std::string text;
  std::string name;
  temp_dir made, again;
  run_result remade;
};

void make_and_describe(round_trip& t, const std::string& description,
                       const std::vector<unsigned char>& template_bytes,
                       const std::function<void(std::vector<unsigned char>&)>& change = nullptr) {
  t.name = bank_name_of(description);
  t.made.write("desc.txt", description);
  t.made.write("init.s1m", template_bytes);
  const run_result first = run_in(t.made, {"desc.txt"}, t.name);
  ASSERT_EQ(first.status, 0) << first.log;
  if (change) {
    std::vector<unsigned char> b = t.made.read_bytes(t.name + ".s1m");
    change(b);
    t.made.write(t.name + ".s1m", b);
  }
  t.described = run_tool(t.made, "describe " + t.name + ".s1m -o described.txt");
  t.text = t.made.read_text("described.txt");
  t.again.write("desc.txt", t.text);
  t.again.write("init.s1m", template_bytes);
  t.remade = run_in(t.again, {"desc.txt"}, t.name);
}

std::vector<unsigned char> blank_template() { return std::vector<unsigned char>(header_size, 0); }

// Every bank the examples and the benchmarks make, and the loops' table
// of samples at frequencies of their own. Each is made again within the
// limits, but for the benchmark's cancelling aliases: their points are
// the rounding noise of a sum kalvox made, no cycle at all, and describe
// says so.
// A row names its description, which is made only when its test runs:
// the benchmark's explicit bank alone is megabytes of text, and every run
// of the test program registers every row.
struct trip_row {
  const char* what;
  enum { example, benchmark, loop } kind;
  std::string not_a_cycle;  // the sample describe must say this of, if any
};

std::vector<trip_row> trip_rows() {
  std::vector<trip_row> rows;
  for (const char* example : {"organ", "choir", "strings"})
    rows.push_back({example, trip_row::example, ""});
  static std::deque<std::string> names;  // each row's name stays where it is
  for (const std::string& name : bench_bank_names()) {
    names.push_back("bench " + name);
    rows.push_back(
        {names.back().c_str(), trip_row::benchmark, name == "cliff" ? "sample 1 Cliff13c" : ""});
  }
  for (const loop_case& c : loop_table()) rows.push_back({c.what, trip_row::loop, ""});
  return rows;
}

std::string description_of(const trip_row& row) {
  const std::string what = row.what;
  switch (row.kind) {
    case trip_row::example: return file_bytes(std::string(KALVOX_EXAMPLES) + "/" + what + ".txt");
    case trip_row::benchmark:
      return bench_bank_named(what.substr(std::string("bench ").size())).description;
    case trip_row::loop: break;
  }
  for (const loop_case& c : loop_table())
    if (what == c.what) return c.description;
  return "";
}

class BankRoundTrip : public ::testing::TestWithParam<trip_row> {};

TEST_P(BankRoundTrip, MakesTheSameHeaderAndPointsWithinTwoSteps) {
  const trip_row& row = GetParam();
  round_trip t;
  make_and_describe(t, description_of(row), blank_template());
  ASSERT_EQ(t.described.status, 0) << t.described.err;
  EXPECT_EQ(t.described.out, "");
  ASSERT_EQ(t.remade.status, 0) << t.remade.log;
  const std::vector<unsigned char> made = t.made.read_bytes(t.name + ".s1m");
  EXPECT_EQ(header_of(t.remade.bank), header_of(made));
  EXPECT_EQ(t.remade.bank.size(), made.size());
  if (row.not_a_cycle.empty()) {
    EXPECT_EQ(t.described.err, "");
  } else {
    const std::string said = row.not_a_cycle + ": made again, its points lie up to ";
    EXPECT_NE(t.described.err.find("kalvox-bank: " + t.name + ".s1m: " + said), std::string::npos)
        << t.described.err;
    EXPECT_NE(t.text.find("# " + said), std::string::npos);
  }
  const bank b = read_bank(t.made.file(t.name + ".s1m"));
  const std::vector<distance> d =
      distances(t.made.file(t.name + ".s1m"), t.again.file(t.name + ".s1m"));
  ASSERT_EQ(d.size(), b.samples.size());
  for (std::size_t s = 0; s < d.size(); ++s) {
    if (!row.not_a_cycle.empty()) continue;
    EXPECT_LE(d[s].most, 2) << "sample " << s + 1;
    EXPECT_LT(d[s].rms, 0.5) << "sample " << s + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBank, BankRoundTrip, ::testing::ValuesIn(trip_rows()),
                         named_by_what());

// The voices, each the waves whose names run on from its first, named as
// kalvox named them, with the category of its waves and the normalisation
// its samples' peaks show: every sample at full scale alone, or the
// loudest sample of the voice there and the others below.
TEST(DescribedVoices, ComeFromTheWaveNamesAndThePeaks) {
  const std::string description =
      "file voices\n"
      "voice Organ Or 2 36 84\nwave\nsample 48 36 59\nharmonic 1 0\nharmonic 2 -6\n"
      "sample 72 60 84\nharmonic 1 -12\nwave\nsample 60 36 84\nharmonic 1 -3\n"
      "voice Organ2 Or 0 36 84\nwave\nsample 60 36 84\nharmonic 2 0\n"
      "voice Pads Pd 0 40 70 voice\nwave\nsample 50 40 59\nharmonic 1 0\nsample 65 60 70\nharmonic "
      "1 -20\n"
      "voice Strings St 0 36 96\nset\nfilter lowpass 0 -6\nsplit 24\ncondition % 2 1\n"
      "split 24\ncondition <= 3\n";
  round_trip t;
  make_and_describe(t, description, blank_template());
  ASSERT_EQ(t.described.status, 0) << t.described.err;
  EXPECT_EQ(t.described.err, "");
  std::vector<std::string> voices;
  std::istringstream lines(t.text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("voice ", 0) == 0) voices.push_back(line);
  EXPECT_EQ(voices, (std::vector<std::string>{
                        "voice Organ Or 0 36 84 sample", "voice Organ Or 0 36 84 sample",
                        "voice Pads Pd 0 40 70 voice", "voice Strin St 0 36 96 voice"}));
  ASSERT_EQ(t.remade.status, 0) << t.remade.log;
  EXPECT_EQ(header_of(t.remade.bank), header_of(t.made.read_bytes("voices.s1m")));
  for (const distance& d : distances(t.made.file("voices.s1m"), t.again.file("voices.s1m"))) {
    EXPECT_LE(d.most, 2);
    EXPECT_LT(d.rms, 0.5);
  }
}

// What no description makes, each said in a comment before what it
// concerns and on standard error, with the bank described all the same.
struct loss_row {
  const char* what;
  std::string description;
  std::function<void(std::vector<unsigned char>&)> change;  // to the made bank, if any
  std::string err;                                          // all of standard error
  std::string comment;  // in the description, followed by the line it stands before
};

void rename_wave(std::vector<unsigned char>& b, const std::string& name) {
  for (int i = 0; i < name_size; ++i)
    b[wave_area_at + wave_name_at + i] =
        static_cast<unsigned char>(i < static_cast<int>(name.size()) ? name[i] : ' ');
}

std::vector<loss_row> loss_rows() {
  return {
      {"a harmonic below the lowest level a harmonic statement takes",
       "file lost\noption mindba -100\nvoice Quiet Wv 0 36 47\nset\noffset 2 -90\nfilter lowpass 0 "
       "-5\n"
       "split 12\ncondition <= 2\n",
       nullptr,
       "kalvox-bank: lost.s1m: sample 1 Quiet124: harmonic 2 lies below -90 dB, the lowest a "
       "harmonic "
       "statement takes (at -94.8 dB), and is left out.\n",
       "# sample 1 Quiet124: harmonic 2 lies below -90 dB, the lowest a harmonic statement takes "
       "(at -94.8\n"
       "# dB), and is left out.\nsample 36 36 47\n"},
      {"a harmonic above half the point rate",
       "file fold\nvoice Fold Wv 0 69 72\nwave\nsample 69 69 72\nharmonic 1 0\nharmonic 60 -6\n",
       nullptr,
       "kalvox-bank: fold.s1m: sample 1 Fold145: made again, its points lie up to 1661 steps from "
       "the "
       "stored ones (270.89 RMS): they are not a band-limited cycle as kalvox makes one.\n",
       "# sample 1 Fold145: made again, its points lie up to 1661 steps from the stored ones "
       "(270.89 RMS):\n"
       "# they are not a band-limited cycle as kalvox makes one.\nsample 69 69 72\n"},
      {"a wave named as kalvox names none",
       "file named\nvoice Organ Or 0 36 84\nwave\nsample 48 36 59\nharmonic 1 0\n",
       [](std::vector<unsigned char>& b) { rename_wave(b, "Bass"); },
       "kalvox-bank: named.s1m: wave 1 is named Bass, a name kalvox does not give it: made again "
       "it is "
       "Bass1.\n"
       "kalvox-bank: named.s1m: sample 1 is named Organ130, a name kalvox does not give it: made "
       "again it "
       "is Bass130.\n",
       "# wave 1 is named Bass, a name kalvox does not give it: made again it is Bass1.\n"
       "# sample 1 is named Organ130, a name kalvox does not give it: made again it is Bass130.\n"
       "voice Bass Or 0 36 59 sample\n"},
  };
}

class DescribedLosses : public ::testing::TestWithParam<loss_row> {};

TEST_P(DescribedLosses, AreSaidWhereTheyStandAndOnStandardError) {
  const loss_row& row = GetParam();
  round_trip t;
  make_and_describe(t, row.description, blank_template(), row.change);
  EXPECT_EQ(t.described.status, 0);
  EXPECT_EQ(t.described.err, row.err);
  EXPECT_NE(t.text.find(row.comment), std::string::npos) << t.text;
  EXPECT_NE(t.text.find("# What it cannot make again exactly is said below, where it stands.\n"),
            std::string::npos);
  EXPECT_EQ(t.remade.status, 0) << t.remade.log;
}

INSTANTIATE_TEST_SUITE_P(Banks, DescribedLosses, ::testing::ValuesIn(loss_rows()), named_by_what());

// A bank made with a template that held waves of its own keeps their
// entries beyond its own: only that template makes them again.
TEST(DescribedLosses, ATemplateThatHeldWavesIsSaidToBeNeeded) {
  temp_dir earlier;
  make_bank(earlier, "file earlier\nvoice Many Wv 0 0 127\nset\nsplit 8\ncondition <= 3\n");
  const std::vector<unsigned char> template_bytes = earlier.read_bytes("earlier.s1m");
  const std::vector<unsigned char> header(template_bytes.begin(),
                                          template_bytes.begin() + s1m_header_size);
  round_trip t;
  make_and_describe(t, "file few\nvoice Few Wv 0 60 60\nwave\nsample 60 60 60\nharmonic 1 0\n",
                    header);
  EXPECT_EQ(t.described.status, 0);
  const std::string loss =
      "The bank's header holds waves beyond its own, left by the template it was made with: made "
      "again "
      "with that template they stay, with a blank one they are gone. This description holds none "
      "of them.";
  EXPECT_EQ(t.described.err, "kalvox-bank: few.s1m: " + loss + "\n");
  EXPECT_NE(t.text.find("# The bank's header holds waves beyond its own"), std::string::npos);
  ASSERT_EQ(t.remade.status, 0);
  EXPECT_EQ(header_of(t.remade.bank), header_of(t.made.read_bytes("few.s1m")));
}

// Near half the point rate whole points barely tell a harmonic from its
// mirror image; the fit may find such a harmonic quieter than it was made,
// never louder. A saw over notes 24 to 40, every harmonic at -20 log10(n)
// dB: harmonic 450 of note 31 (a period of 900.017 points) lies within a
// hair of half the rate.
TEST(DescribedHarmonics, NearHalfTheRateAreNeverLouderThanMade) {
  round_trip t;
  make_and_describe(
      t,
      "file saw\nvoice Saw Wv 0 24 40 voice\nset\nfilter lowpass 0 -6.020599913279624\n"
      "split 1\ncondition >= 1\n",
      blank_template());
  ASSERT_EQ(t.described.status, 0) << t.described.err;
  const bank b = read_bank(t.made.file("saw.s1m"));
  std::istringstream lines(t.text);
  std::map<int, double> levels;
  int sample = -1, checked = 0;
  auto check = [&] {
    if (sample < 0) return;
    const double period = b.samples[static_cast<std::size_t>(sample)].period();
    SCOPED_TRACE("note " + std::to_string(b.samples[static_cast<std::size_t>(sample)].center));
    ASSERT_TRUE(levels.count(1));
    for (const auto& [n, level] : levels) {
      const double made = -20 * std::log10(n), told = level - levels[1];
      if (n > 0.45 * period) {
        EXPECT_LE(told, made + 0.5) << "harmonic " << n;
        ++checked;
      } else {
        EXPECT_NEAR(told, made, 0.05) << "harmonic " << n;
      }
    }
    levels.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    int n = 0;
    double level = 0;
    if (line.rfind("sample ", 0) == 0) {
      check();
      ++sample;
    } else if (std::sscanf(line.c_str(), "harmonic %d %lf", &n, &level) == 2) {
      levels[n] = level;
    }
  }
  check();
  EXPECT_EQ(sample + 1, 17);
  EXPECT_GT(checked, 17 * 10);
}

// The description goes whole to standard output, or into its file whole,
// never over the bank; a wrong command line gets what is wrong and the usage.
TEST(DescribeOutput, IsWrittenWholeAndNeverOverTheBank) {
  temp_dir dir;
  make_bank(dir);
  const std::vector<unsigned char> bank = dir.read_bytes("bank.s1m");
  ASSERT_EQ(symlink("bank.s1m", dir.file("link.txt").c_str()), 0);
  tool_run to_stdout = run_tool(dir, "describe bank.s1m");
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.err, "");
  tool_run to_file = run_tool(dir, "describe bank.s1m -o desc2.txt");
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(dir.read_text("desc2.txt"), to_stdout.out);
  const std::string usage = run_tool(dir, "").err.substr(
      std::string("kalvox-bank: a command is needed: list, sf2, wav, render or describe\n").size());
  struct {
    const char* args;
    int status;
    std::string err;
  } const refused[] = {
      {"describe bank.s1m -o bank.s1m", 1, "kalvox-bank: bank.s1m: bank.s1m is the bank itself\n"},
      {"describe bank.s1m -o link.txt", 1, "kalvox-bank: bank.s1m: link.txt is the bank itself\n"},
      {"describe bank.s1m -o missing/desc.txt", 1,
       "kalvox-bank: bank.s1m: cannot create missing/desc.txt: No such file or directory\n"},
      // A wrong command line: what is wrong, then the usage.
      {"describe bank.s1m --split 12", 2,
       "kalvox-bank: describe: --note, --split, --channel and --cycles are for sound files, not a "
       "bank\n" +
           usage},
      {"describe bank.s1m --split 0", 2,
       "kalvox-bank: describe: --split takes a number of notes from 1 to 128, not 0\n" + usage},
      {"describe", 2, "kalvox-bank: describe: a bank or sound files are needed\n" + usage},
      {"describe -o x.txt", 2, "kalvox-bank: describe: a bank or sound files are needed\n" + usage},
      {"describe bank.s1m -o", 2, "kalvox-bank: describe: -o needs FILE\n" + usage},
      {"describe bank.s1m -o a.txt -o b.txt", 2,
       "kalvox-bank: describe: -o is given twice\n" + usage},
      {"describe bank.s1m --note", 2,
       "kalvox-bank: describe: --note needs a note from 0 to 127\n" + usage},
      {"describe bank.s1m --bogus", 2,
       "kalvox-bank: describe: `--bogus` is no option: -o, --note, --split, --channel and "
       "--cycles are\n" +
           usage},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    tool_run r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(usage.rfind("Usage:  kalvox-bank list BANK\n", 0), 0u) << usage;
  EXPECT_EQ(dir.read_bytes("bank.s1m"), bank);
  EXPECT_FALSE(temporaries_in(dir));
  EXPECT_FALSE(dir.exists("missing"));
}

}  // namespace describe_bank_test
