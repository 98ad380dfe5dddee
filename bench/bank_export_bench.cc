// How fast kalvox-bank exports a bank as a SoundFont, against how fast
// kalvox makes it, in the same run and on the same machine.
//
// Two banks, each made by the kalvox binary and exported by the kalvox-bank
// binary, both run whole in a folder of their own:
//   full: the benchmark's full bank (bench_banks.h), 1,024 samples over
//     the whole keyboard, most of their cycles not a whole number of points;
//   long: 48 samples of 16,384-point cycles (2.69 Hz, a few 64ths of a
//     point apart), each a handful of harmonics: about as many points as
//     the full bank, whose cycles run from 3.5 to 5,390 points.
// A table at the end gives, for each bank, the time to make it and to
// export it (from start to exit, and in processor time over every
// thread), the export against the making, and the export's cost per
// stored point; then the long bank's cost per point against the full
// bank's. An export that costs the same per point whatever the cycle's
// length takes a time in proportion to the bank's size.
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
#include <sstream>
#include <string>
#include <vector>

#include "bench_banks.h"
#include "s1m/s1m_layout.h"

namespace fs = std::filesystem;

namespace {

fs::path work;

struct export_bank {
  std::string name;
  std::string description;
  long long points = 0;  // stored points of every sample, from the log
};

std::vector<export_bank> banks;

// Cycles of 16,384 points less t 64ths of a point, whole (t = 0) and
// fractional; 2.69 Hz is above the lowest frequency a description allows
// by default (option lowfreq 1).
std::string long_cycles() {
  std::string d = "file long\noption lowfreq 1\nvoice Long Wv 0 36 83\nwave\n";
  char line[96];
  for (int i = 0; i < 48; ++i) {
    const int tune = 21 * i % 64;
    const double freq = 44100.0 / (16384.0 - tune / 64.0);
    std::snprintf(line, sizeof line, "sample %d %d %d %.17g\n", 36 + i, 36 + i, 36 + i, freq);
    d += line;
    // A few harmonics falling 6 dB an octave, with phases that differ.
    for (int n : {1, 2, 3, 5, 8, 13}) {
      std::snprintf(line, sizeof line, "harmonic %d %.6f %.6f\n", n, -6.0206 * std::log2(n),
                    std::fmod(0.37 * n * (i + 1), 1.0));
      d += line;
    }
  }
  return d;
}

int run(const std::string& command) {
  return std::system(("cd '" + work.string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The stored points of the bank that kalvox just made: the log's sample
// bytes, two bytes a point.
long long points_in_log(const std::string& name) {
  std::ifstream log(work / (name + ".log"));
  std::string line;
  while (std::getline(log, line)) {
    if (line.rfind("Sample Bytes:", 0) == 0) {
      std::istringstream words(line.substr(13));
      long long bytes = 0;
      words >> bytes;
      return bytes / 2;
    }
  }
  return 0;
}

double children_cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One whole run, timed from the parent: the child's start, its work and
// its exit. The processor time of the run, on all its threads, is kept
// beside it: on a machine shared with other work it is the steadier
// figure.
void time_runs(benchmark::State& state, const std::string& command, long long points) {
  double cpu = 0;
  for (auto _ : state) {
    const double cpu_before = children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = run(command);
    const auto end = std::chrono::steady_clock::now();
    cpu += children_cpu_seconds() - cpu_before;
    if (!succeeded(status)) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_make(benchmark::State& state, std::size_t b) {
  time_runs(state, "'" KALVOX_BIN "' " + banks[b].name + ".txt", banks[b].points);
}

void BM_export_sf2(benchmark::State& state, std::size_t b) {
  time_runs(state, "'" KALVOX_BANK_BIN "' sf2 " + banks[b].name + ".s1m " + banks[b].name + ".sf2",
            banks[b].points);
}

// Keeps each benchmark's median time per iteration for the closing table;
// colours only on a terminal.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  ratio_reporter() : ConsoleReporter(isatty(1) != 0 ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> seconds, cpu_seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;
        auto cpu = r.counters.find("cpu_ms");
        if (cpu != r.counters.end()) cpu_seconds[r.run_name.function_name] = cpu->second / 1e3;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  work = fs::temp_directory_path() / ("kalvox-export-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  {
    std::ofstream blank(work / "init.s1m", std::ios::binary);
    const std::vector<char> zeros(s1m_header_size);
    blank.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  banks.push_back({"full", bench_bank_named("full").description, 0});
  banks.push_back({"long", long_cycles(), 0});

  // Each bank is made once before anything is timed, so that its export
  // has a bank to read and the table knows its size.
  for (export_bank& b : banks) {
    std::ofstream(work / (b.name + ".txt")) << b.description;
    if (!succeeded(run("'" KALVOX_BIN "' " + b.name + ".txt"))) {
      std::fprintf(stderr, "kalvox could not make the bank %s\n", b.name.c_str());
      fs::remove_all(work);
      return 1;
    }
    b.points = points_in_log(b.name);
  }

  for (std::size_t b = 0; b < banks.size(); ++b) {
    const std::string& n = banks[b].name;
    // The machine may be busy with other work: the median of five
    // repetitions is the figure the table uses.
    benchmark::RegisterBenchmark(("make/" + n).c_str(), BM_make, b)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("export_sf2/" + n).c_str(), BM_export_sf2, b)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto ms = [&](const std::map<std::string, double>& from, const std::string& what,
                const export_bank& b) {
    auto it = from.find(what + "/" + b.name);
    return it == from.end() ? NAN : it->second * 1e3;
  };
  std::printf("\n%-6s %8s %9s %9s %8s %10s %10s %8s %10s %10s\n", "bank", "points", "make ms",
              "sf2 ms", "ratio", "make cpu", "sf2 cpu", "ratio", "sf2 ns/pt", "cpu ns/pt");
  std::map<std::string, double> per_point, cpu_per_point;
  for (const export_bank& b : banks) {
    const double make = ms(reporter.seconds, "make", b),
                 sf2 = ms(reporter.seconds, "export_sf2", b);
    const double make_cpu = ms(reporter.cpu_seconds, "make", b);
    const double sf2_cpu = ms(reporter.cpu_seconds, "export_sf2", b);
    const double points = static_cast<double>(b.points);
    per_point[b.name] = sf2 * 1e6 / points;
    cpu_per_point[b.name] = sf2_cpu * 1e6 / points;
    std::printf("%-6s %8lld %9.1f %9.1f %7.2fx %10.1f %10.1f %7.2fx %10.1f %10.1f\n",
                b.name.c_str(), b.points, make, sf2, sf2 / make, make_cpu, sf2_cpu,
                sf2_cpu / make_cpu, per_point[b.name], cpu_per_point[b.name]);
  }
  std::printf("\nexport cost per point, long / full: %.2fx (processor time: %.2fx)\n",
              per_point["long"] / per_point["full"], cpu_per_point["long"] / cpu_per_point["full"]);
  std::printf(
      "(ms: one whole run of the binary, from start to exit; cpu: its processor time in ms,\n"
      " every thread; ratio: the export against the making; points: the samples' stored\n"
      " points, each cycle and the two points after it)\n");
  benchmark::Shutdown();
  fs::remove_all(work);
  return 0;
}
