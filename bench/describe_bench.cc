// How fast kalvox-bank describes a bank, against how fast kalvox makes it,
// in the same run and on the same machine: the benchmark's full bank
// (bench_banks.h), 1,024 samples over the whole keyboard with every
// harmonic up to 22,050 Hz, made by the kalvox binary and described by
// the kalvox-bank binary into a file, both run whole in a folder of their
// own. The description's fit of every stored cycle is the loop export's;
// beyond it, describe writes some 385,000 harmonic statements and makes
// every sample again from them to check it against the stored points.
// A table at the end gives the time to make the bank and to describe it,
// into a file written whole and on standard output (from start to exit,
// and in processor time over every thread), and the description against
// the making.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_banks.h"
#include "s1m/s1m_layout.h"

namespace fs = std::filesystem;

namespace {

fs::path work;

// The command in the work folder, its standard output into printed.
int run(const std::string& command, const std::string& printed = "/dev/null") {
  return std::system(
      ("cd '" + work.string() + "' && " + command + " >" + printed + " 2>/dev/null").c_str());
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

double children_cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One whole run, timed from the parent, with its processor time on all its
// threads beside it: on a machine shared with other work the steadier
// figure.
void time_runs(benchmark::State& state, const std::string& command,
               const std::string& printed = "/dev/null") {
  double cpu = 0;
  for (auto _ : state) {
    const double cpu_before = children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = run(command, printed);
    const auto end = std::chrono::steady_clock::now();
    cpu += children_cpu_seconds() - cpu_before;
    if (!succeeded(status)) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_make(benchmark::State& state) { time_runs(state, "'" KALVOX_BIN "' full.txt"); }

// Into its own file, written whole: synced before it takes its name.
void BM_describe(benchmark::State& state) {
  time_runs(state, "'" KALVOX_BANK_BIN "' describe full.s1m -o described.txt");
}

// On standard output, into a file of the shell's.
void BM_describe_printed(benchmark::State& state) {
  time_runs(state, "'" KALVOX_BANK_BIN "' describe full.s1m", "printed.txt");
}

// Keeps each benchmark's median for the closing table; colours only on a
// terminal.
class median_reporter : public benchmark::ConsoleReporter {
 public:
  median_reporter() : ConsoleReporter(isatty(1) != 0 ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> ms, cpu_ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        auto cpu = r.counters.find("cpu_ms");
        if (cpu != r.counters.end()) cpu_ms[r.run_name.function_name] = cpu->second;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

double found(const std::map<std::string, double>& from, const std::string& what) {
  auto it = from.find(what);
  return it == from.end() ? NAN : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  work = fs::temp_directory_path() / ("kalvox-describe-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  {
    std::ofstream blank(work / "init.s1m", std::ios::binary);
    const std::vector<char> zeros(s1m_header_size);
    blank.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  std::ofstream(work / "full.txt") << bench_bank_named("full").description;
  // The bank is made and described once before anything is timed.
  if (!succeeded(run("'" KALVOX_BIN "' full.txt")) ||
      !succeeded(run("'" KALVOX_BANK_BIN "' describe full.s1m -o described.txt"))) {
    std::fprintf(stderr, "kalvox could not make the full bank, or kalvox-bank describe it\n");
    fs::remove_all(work);
    return 1;
  }
  const auto bytes = fs::file_size(work / "described.txt");

  // The machine may be busy with other work: the median of five
  // repetitions is the figure the table uses.
  for (auto [name, fn] :
       {std::make_pair("make/full", BM_make), std::make_pair("describe/full", BM_describe),
        std::make_pair("describe_printed/full", BM_describe_printed)})
    benchmark::RegisterBenchmark(name, fn)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  // The repetitions of the three taken in a random order among each other:
  // run one after another, a machine that slows down or speeds up over the
  // minute the benchmark takes would put its drift on one of them alone.
  // A flag on the command line still says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleaved[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleaved);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  median_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double make = found(reporter.ms, "make/full"),
               make_cpu = found(reporter.cpu_ms, "make/full");
  std::printf("\n%-26s %9s %8s %10s %8s\n", "full bank", "ms", "ratio", "cpu ms", "ratio");
  std::printf("%-26s %9.1f %8s %10.1f %8s\n", "made by kalvox", make, "", make_cpu, "");
  const std::pair<const char*, const char*> ways[] = {
      {"described, -o (synced)", "describe/full"}, {"described, printed", "describe_printed/full"}};
  for (const auto& [shown, name] : ways) {
    const double ms = found(reporter.ms, name), cpu = found(reporter.cpu_ms, name);
    std::printf("%-26s %9.1f %7.2fx %10.1f %7.2fx\n", shown, ms, ms / make, cpu, cpu / make_cpu);
  }
  std::printf(
      "(ms: one whole run of the binary, from start to exit; cpu: its processor time, every\n"
      " thread; ratio: against the making; the description: %llu bytes)\n",
      static_cast<unsigned long long>(bytes));
  benchmark::Shutdown();
  fs::remove_all(work);
  return 0;
}
