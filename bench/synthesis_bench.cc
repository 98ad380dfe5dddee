// How fast kalvox makes its banks, against the straightforward loop: every
// point a sum over the sample's harmonics of 10^(level/20) x sin(argument),
// a power and a sine per term, exactly as a sample's synthesis is defined.
//
// For each benchmark bank (bench_banks.h): (a) that loop over every sample,
// (b) kalvox's synthesis of every voice on every core, and the whole run
// of the kalvox binary against the kalvox-exact binary, whose synthesis is
// the straightforward loop alone. A table of the ratios ends the output.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_banks.h"
#include "core/errex.h"
#include "core/run_context.h"
#include "core/temporaries.h"
#include "s1m/s1m_layout.h"
#include "synth/synthesis.h"
#include "synth/voice_synthesis.h"
#include "sequencer/header_reader.h"
#include "sequencer/sequencer.h"
#include "sequencer/transitions.h"
#include "statements/header_statements.h"

namespace fs = std::filesystem;

namespace {

struct loaded_voice {
  wave* waves;
  int v_norm;
};

struct loaded_bank {
  std::string name;
  std::vector<loaded_voice> voices;
  double terms = 0;
};

std::vector<loaded_bank> banks;
fs::path work;

// Reads a description with kalvox's own reader and keeps every voice's
// waves, as the run would have them before synthesis.
loaded_bank load(const bench_bank& b) {
  std::FILE* f = std::fopen((b.name + ".txt").c_str(), "w");
  std::fputs(b.description.c_str(), f);
  std::fclose(f);
  static run_context m;
  m = run_context{};
  m.in_fp = std::fopen((b.name + ".txt").c_str(), "r");
  char name[file_name_size] = {};
  get_opts_fname(m, name);
  loaded_bank bank{b.name, {}, 0};
  while (m.state != end_state) {
    get_voice(m);
    bank.voices.push_back({m.w_list, m.v_norm});
    for (const wave* w = m.w_list; w != nullptr; w = w->next)
      for (const sample* s = w->samples; s != nullptr; s = s->next)
        for (const harmonic* h = s->harmonics; h != nullptr; h = h->next) bank.terms += s->length;
    m.w_list = nullptr;
    m.ws_list = nullptr;
    m.w_cur = nullptr;
  }
  std::fclose(m.in_fp);
  // Only the waves were wanted: the log and the lock go unfinished.
  abandon(m.log_fp);
  remove_temporaries();
  return bank;
}

void BM_straightforward_loop(benchmark::State& state, std::size_t b) {
  std::vector<double> data(4410002);
  for (auto _ : state)
    for (const loaded_voice& v : banks[b].voices)
      for (const wave* w = v.waves; w != nullptr; w = w->next)
        for (const sample* s = w->samples; s != nullptr; s = s->next) {
          // (a): gen_sample is the loop as written, a power and a sine for
          // every term.
          double maxabs = 0;
          gen_sample(*s, data.data(), &maxabs);
          benchmark::DoNotOptimize(maxabs);
        }
  state.counters["terms/s"] =
      benchmark::Counter(banks[b].terms, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_kalvox_synthesis(benchmark::State& state, std::size_t b) {
  run_context m;
  for (auto _ : state) {
    for (const loaded_voice& v : banks[b].voices) {
      m.w_list = v.waves;
      m.v_norm = v.v_norm;
      benchmark::DoNotOptimize(synthesise_voice(m, synthesis_options{}));
      for (wave* w = v.waves; w != nullptr; w = w->next)
        for (sample* s = w->samples; s != nullptr; s = s->next) {
          delete[] s->data;
          s->data = nullptr;
        }
    }
  }
  state.counters["terms/s"] =
      benchmark::Counter(banks[b].terms, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole run of a binary on the bank's description, in a folder of its own.
void BM_end_to_end(benchmark::State& state, std::size_t b, const char* binary) {
  const std::string description = (work / (banks[b].name + ".txt")).string();
  const std::string cmd =
      "cd '" + work.string() + "' && '" + binary + "' '" + description + "' >/dev/null 2>&1";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(cmd.c_str());
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("run failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// How many points of a bank went the straightforward way, and why.
synthesis_counts count_exact_points(std::size_t b) {
  run_context m;
  synthesis_counts counts;
  synthesis_options options;
  options.counts = &counts;
  for (const loaded_voice& v : banks[b].voices) {
    m.w_list = v.waves;
    m.v_norm = v.v_norm;
    synthesise_voice(m, options);
    for (wave* w = v.waves; w != nullptr; w = w->next)
      for (sample* s = w->samples; s != nullptr; s = s->next) {
        delete[] s->data;
        s->data = nullptr;
      }
  }
  return counts;
}

// Keeps each benchmark's time per iteration for the closing table.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  work = fs::temp_directory_path() / ("kalvox-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  fs::current_path(work);
  {
    std::FILE* t = std::fopen("init.s1m", "wb");
    std::vector<unsigned char> zeros(s1m_header_size);
    std::fwrite(zeros.data(), 1, zeros.size(), t);
    std::fclose(t);
  }
  for (const bench_bank& b : bench_banks()) banks.push_back(load(b));

  for (std::size_t b = 0; b < banks.size(); ++b) {
    const std::string& n = banks[b].name;
    benchmark::RegisterBenchmark(("straightforward_loop/" + n).c_str(), BM_straightforward_loop, b)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
    benchmark::RegisterBenchmark(("kalvox_synthesis/" + n).c_str(), BM_kalvox_synthesis, b)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark(("end_to_end_exact/" + n).c_str(), BM_end_to_end, b,
                                 KALVOX_EXACT_BIN)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
    benchmark::RegisterBenchmark(("end_to_end/" + n).c_str(), BM_end_to_end, b, KALVOX_BIN)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  }
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-8s %12s %12s %7s %12s %12s %7s %10s %10s\n", "bank", "loop (a) ms", "synth ms",
              "ratio", "exact run", "kalvox run", "ratio", "points", "exact");
  for (const loaded_bank& bank : banks) {
    auto ms = [&](const std::string& what) {
      auto it = reporter.seconds.find(what + "/" + bank.name);
      return it == reporter.seconds.end() ? NAN : it->second * 1e3;
    };
    double a = ms("straightforward_loop"), s = ms("kalvox_synthesis");
    double e = ms("end_to_end_exact"), k = ms("end_to_end");
    synthesis_counts c = count_exact_points(static_cast<std::size_t>(&bank - &banks[0]));
    std::printf("%-8s %12.1f %12.1f %6.1fx %12.1f %12.1f %6.1fx %10lld %10lld\n", bank.name.c_str(),
                a, s, a / s, e, k, e / k, c.points, c.exact + c.maximum + c.undecided);
  }
  std::printf(
      "(times in ms; exact: points made the straightforward way, as possible maxima or\n"
      " where the bound could not decide their 16-bit number)\n");
  benchmark::Shutdown();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
