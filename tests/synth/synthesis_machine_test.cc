// The threads and the sine kernel of a run, as the processors this process
// may run on and the environment choose them: the same bank whatever the
// choice, the threads started seen under strace, and a kernel the
// processor lacks or a count that is none refused with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_kalvox.h"
#include "synth/fast_sine.h"

using namespace kalvox_test;

namespace synthesis_machine_test {

// Three waves of several samples each: work for more than one thread.
const char* const description =
    "file bank\n"
    "voice Many Wv 0 0 127\n"
    "set\n"
    "filter lowpass 0 -6\n"
    "split 12\n"
    "condition >= 1\n";

struct traced_run {
  run_result result;
  int threads_started = -1;
};

// Runs kalvox with the environment given, on processor 0 alone when
// pinned (as taskset does it), counting under strace the threads it starts.
traced_run run_traced(const std::string& environment, bool pinned) {
  temp_dir dir;
  write_description_and_template(dir, description);
  std::vector<std::string> command;
  if (pinned) command = {"taskset", "-c", "0"};
  for (const char* a : {"strace", "-f", "-qq", "-e", "trace=clone,clone3", "-o", "trace.txt",
                        KALVOX_BIN, "desc.txt"})
    command.push_back(a);
  const std::string binary = command.front();
  command.erase(command.begin());
  traced_run r;
  r.result = run_in(dir, command, "bank", "export ASAN_OPTIONS=detect_leaks=0" + environment, binary);
  const std::string trace = dir.read_text("trace.txt");
  r.threads_started = 0;
  for (std::size_t at = 0; (at = trace.find("CLONE_THREAD", at)) != std::string::npos; ++at)
    ++r.threads_started;
  return r;
}


TEST(SynthesisMachine, ThreadsFollowTheAffinityAndTheEnvironment) {
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
  const traced_run reference = run_traced(" KALVOX_THREADS=2", false);
  ASSERT_EQ(reference.result.status, 0) << reference.result.stdout_text;
  struct case_row {
    const char* environment;
    bool pinned;
    int workers;  // the run's own thread among them
  } cases[] = {
      {" KALVOX_THREADS=1", false, 1},
      {"", true, 1},
      {" KALVOX_THREADS=3", false, 3},
      {" KALVOX_THREADS=2", true, 2},
  };
  // Every pass over the voice's samples starts its workers anew: two
  // workers start one thread a pass.
  const int passes = reference.threads_started;
  EXPECT_GT(passes, 0);
  for (const case_row& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + (c.pinned ? " on processor 0" : ""));
    const traced_run r = run_traced(c.environment, c.pinned);
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.threads_started, (c.workers - 1) * passes);
    EXPECT_TRUE(r.result.bank == reference.result.bank);
    EXPECT_EQ(r.result.log, reference.result.log);
  }
}

TEST(SynthesisMachine, ForcedKernels) {
  run_result reference = run_description(description);
  ASSERT_EQ(reference.status, 0);
  struct kernel_row {
    const char* name;
    sine_kernel kernel;
    const char* lacking;
  } kernels[] = {
      {"sse2", sine_kernel::baseline, ""},
      {"avx2", sine_kernel::avx2_fma, "Error:  This processor lacks AVX2 and FMA for KALVOX_KERNEL=avx2.\n"},
      {"avx512", sine_kernel::avx512, "Error:  This processor lacks AVX-512 for KALVOX_KERNEL=avx512.\n"},
  };
  for (const kernel_row& k : kernels) {
    SCOPED_TRACE(k.name);
    temp_dir dir;
    write_description_and_template(dir, description);
    run_result r = run_in(dir, {"desc.txt"}, "bank", std::string("export KALVOX_KERNEL=") + k.name);
    if (kernel_available(k.kernel)) {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.bank == reference.bank);
      EXPECT_EQ(r.log, reference.log);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.stdout_text, k.lacking);
      EXPECT_FALSE(r.bank_exists);
    }
  }
}

// What cannot be followed is refused before anything is written.
TEST(SynthesisMachine, ChoicesThatAreNone) {
  struct case_row {
    const char* environment;
    const char* message;
  } cases[] = {
      {"KALVOX_KERNEL=avx1024", "Error:  KALVOX_KERNEL must be sse2, avx2 or avx512.\n"},
      {"KALVOX_KERNEL=", "Error:  KALVOX_KERNEL must be sse2, avx2 or avx512.\n"},
      {"KALVOX_THREADS=0", "Error:  KALVOX_THREADS must be a whole number from 1 to 1024.\n"},
      {"KALVOX_THREADS=two", "Error:  KALVOX_THREADS must be a whole number from 1 to 1024.\n"},
      {"KALVOX_THREADS=4x", "Error:  KALVOX_THREADS must be a whole number from 1 to 1024.\n"},
      {"KALVOX_THREADS=1025", "Error:  KALVOX_THREADS must be a whole number from 1 to 1024.\n"},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.environment);
    temp_dir dir;
    write_description_and_template(dir, description);
    run_result r = run_in(dir, {"desc.txt"}, "bank", std::string("export ") + c.environment);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, c.message);
    EXPECT_FALSE(r.bank_exists);
    EXPECT_FALSE(r.log_exists);
    EXPECT_EQ(r.files, (std::vector<std::string>{"desc.txt", "init.s1m"}));
  }
}

}  // namespace synthesis_machine_test
