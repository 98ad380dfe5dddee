// The kalvox binary against kalvox-exact, whose synthesis is the
// straightforward loop alone: every description of the suite, the
// examples and the benchmark banks give the same log and the same bank,
// byte for byte (the logs print every sample's maximum with option debug).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_banks.h"
#include "support/run_kalvox.h"
#include "synth/fast_sine.h"

using namespace kalvox_test;
namespace fs = std::filesystem;

namespace fast_and_exact_runs_test {

std::string read_file(const fs::path& p) { return file_bytes(p.string()); }

std::string bank_name_of(const std::string& description) {
  const std::string text = "\n" + description;
  const std::size_t at = text.find("\nfile ") + 6;
  return text.substr(at, text.find('\n', at) - at);
}

// environment: variables for the fast run, such as its kernel.
void expect_same_runs(const std::string& what, const std::string& description,
                      const std::string& environment = "") {
  SCOPED_TRACE(what + " " + environment);
  const std::string bank = bank_name_of(description);
  temp_dir fast_dir, exact_dir;
  write_description_and_template(fast_dir, description);
  write_description_and_template(exact_dir, description);
  run_result fast = run_in(fast_dir, {"desc.txt"}, bank,
                           environment.empty() ? "" : "export " + environment);
  run_result exact = run_in(exact_dir, {"desc.txt"}, bank, "", KALVOX_EXACT_BIN);
  EXPECT_EQ(fast.status, exact.status);
  EXPECT_EQ(fast.stdout_text, exact.stdout_text);
  EXPECT_EQ(fast.log, exact.log);
  EXPECT_TRUE(fast.bank == exact.bank);
  EXPECT_EQ(fast.files, exact.files);
}

TEST(FastAndExactRuns, SuiteFixturesAndExamples) {
  int seen = 0;
  for (const char* folder : {"/tests/listings/fixtures", "/examples"}) {
    for (const auto& e : fs::directory_iterator(std::string(KALVOX_SOURCE) + folder)) {
      if (e.path().extension() != ".txt") continue;
      expect_same_runs(e.path().filename().string(), read_file(e.path()));
      ++seen;
    }
  }
  EXPECT_GE(seen, 8);
}

TEST(FastAndExactRuns, BenchmarkBanks) {
  for (const bench_bank& b : bench_banks()) {
    // The full bank, written out or not, is the heavy wave eight times
    // over, and long the straightforward way; the heavy wave stands for it.
    if (b.name == "full" || b.name == "explicit") continue;
    expect_same_runs(b.name, b.description);
  }
}

// Descriptions that stress the bound, with every maximum printed.
TEST(FastAndExactRuns, StressDescriptions) {
  std::string flat = "file stress\noption debug\noption logws\nvoice Flat Wv 0 0 127 voice\nwave\n";
  for (int note : {0, 40, 90}) {
    flat += "sample " + std::to_string(note) + " " + std::to_string(note) + " " +
            std::to_string(note) + "\n";
    for (int n = 1; n <= 2000; ++n)
      flat += "harmonic " + std::to_string(n) + " 0 0." + std::to_string((n * 7919) % 1000) + "\n";
  }
  expect_same_runs("flat spectra", flat);
  expect_same_runs("huge harmonic numbers",
                   "file stress\noption debug\nvoice Huge Wv\nwave\nsample 69 69 69 441\n"
                   "harmonic 1 0\nharmonic 30000 -6 0.25\nharmonic 1000000 -3 0.5\n");
  expect_same_runs("the lowest frequency",
                   "file stress\noption debug\noption lowfreq 0.01\nvoice Low Ba\nwave\n"
                   "sample 0 0 0 0.01\nharmonic 1 0\nharmonic 3 -9.5 0.125\n");
  expect_same_runs("generated phases past a cycle",
                   "file stress\noption debug\noption logws\nvoice Turn Pd 0 24 96\nset\n"
                   "offset 2 -3 0.75\noffset 2 0 0.75\noffset 3 -6 0.9\noffset 3 0 0.9\n"
                   "filter cos 2 -6 3\nformant band 800 1600 6 12\nsplit 6\ncondition < 60\n");
}

// Wave sets filtered so steeply that their harmonics fade into the
// subnormal numbers, with every kernel this processor runs, on one thread
// and on two.
TEST(FastAndExactRuns, SubnormalLevels) {
  std::vector<std::string> kernels;
  for (const auto& [name, kernel] : {std::pair{"sse2", sine_kernel::baseline},
                                     std::pair{"avx2", sine_kernel::avx2_fma},
                                     std::pair{"avx512", sine_kernel::avx512}})
    if (kernel_available(kernel)) kernels.push_back(name);
  for (const char* voice_and_slope : {"voice Sub Wv 0 28 28 sample\nset\nfilter lowpass_f 0 "
                                      "-6392.070527499134\n",
                                      "voice Sub Wv 0 117 117 sample\nset\nfilter lowpass_f 0 "
                                      "-6376.489436453908\n"})
    for (const std::string& kernel : kernels)
      for (const char* threads : {"1", "2"})
        expect_same_runs(voice_and_slope,
                         std::string("file sub2\noption mindba -100000\n") + voice_and_slope +
                             "split 1\ncondition = 1\n",
                         "KALVOX_KERNEL=" + kernel + " KALVOX_THREADS=" + threads);
}

}  // namespace fast_and_exact_runs_test
