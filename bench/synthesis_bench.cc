// How long one sample takes to compute: the cost of a bank is the sum over
// its samples of points x harmonics.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/pitch.h"
#include "core/wave_records.h"
#include "generate/wave_building.h"
#include "output/synthesis.h"

namespace {

// A full-range sawtooth-like sample: every harmonic up to 22050 Hz.
void BM_gen_sample(benchmark::State& state) {
  sample s;
  s.freq = note_frequency(static_cast<int>(state.range(0)));
  set_sample_geometry(s);
  int count = static_cast<int>(22050 / s.freq);
  std::vector<harmonic> hs(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    hs[k].number = k + 1;
    hs[k].level = -6.0 * k / count;
    hs[k].phase = 0.1 * (k % 10);
    hs[k].next = k + 1 < count ? &hs[k + 1] : nullptr;
  }
  s.harmonics = &hs[0];
  std::vector<double> data(static_cast<std::size_t>(s.length));
  double maxabs = 0;
  for (auto _ : state) {
    gen_sample(s, data.data(), &maxabs);
    benchmark::DoNotOptimize(maxabs);
  }
  state.counters["points_x_harmonics"] =
      benchmark::Counter(static_cast<double>(s.length) * count, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_gen_sample)->Arg(24)->Arg(48)->Arg(69)->Arg(96)->Unit(benchmark::kMillisecond);

}  // namespace
