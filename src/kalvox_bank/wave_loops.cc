#include "kalvox_bank/wave_loops.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/parallel.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/sample_names.h"

namespace {

// Loops are kept between the pass that finds their waves' gains and the
// pass that writes them while they take no more than this; waves beyond it
// are taken a few at a time, and a wave larger than it alone is made
// twice.
constexpr std::int64_t kept_bytes = std::int64_t(256) << 20;

// What making one loop takes, per stored point: the transforms and vectors
// of the analysis and the loop made anew, with room to spare.
constexpr std::int64_t bytes_per_point = 320;

// The memory this process may use: the machine's, or less under a limit.
std::int64_t memory_at_hand() {
  std::int64_t bytes = static_cast<std::int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = std::min(bytes, static_cast<std::int64_t>(limit.rlim_cur));
  return bytes;
}

double peak_of(const std::vector<double>& loop) {
  double peak = 0;
  for (double v : loop) peak = std::max(peak, std::fabs(v));
  return peak;
}

std::int64_t loop_bytes(const bank& b, const bank_wave& w) {
  std::int64_t total = 0;
  for (int index : w.samples)
    total += shape_of_loop(b.samples[static_cast<std::size_t>(index)]).length;
  return total * static_cast<std::int64_t>(sizeof(double));
}

// The loops of waves [first, last) of the bank: made together, the longest
// first so that no core waits on one long cycle at the end.
void make_waves(const bank& b, std::size_t first, std::size_t last, bool keep,
                std::size_t most_threads, const loop_sink& sink) {
  std::vector<int> order;
  for (std::size_t w = first; w < last; ++w)
    order.insert(order.end(), b.waves[w].samples.begin(), b.waves[w].samples.end());
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return b.samples[static_cast<std::size_t>(x)].cycle_len >
           b.samples[static_cast<std::size_t>(y)].cycle_len;
  });
  auto make = [&](int index) {
    const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
    return make_loop(s, read_points(b, s));
  };
  std::vector<std::vector<double>> loops(b.samples.size());
  std::vector<double> peaks(b.samples.size(), 0.0);
  const std::size_t workers =
      std::min<std::size_t>({static_cast<std::size_t>(available_processors()), most_threads, order.size()});
  run_parallel(static_cast<int>(workers), order.size(), [&](int, std::size_t i) {
    const int index = order[i];
    std::vector<double> loop = make(index);
    peaks[static_cast<std::size_t>(index)] = peak_of(loop);
    if (keep) loops[static_cast<std::size_t>(index)] = std::move(loop);
  });
  for (std::size_t w = first; w < last; ++w) {
    const bank_wave& wave = b.waves[w];
    double loudest = 0;
    for (int index : wave.samples) loudest = std::max(loudest, peaks[static_cast<std::size_t>(index)]);
    const double gain = wave_gain(loudest);
    for (int index : wave.samples) {
      std::vector<double>& loop = loops[static_cast<std::size_t>(index)];
      sink.take(b.samples[static_cast<std::size_t>(index)], to_points(keep ? loop : make(index), gain));
      loop = std::vector<double>();
    }
    sink.wave_done(wave, gain);
  }
}

}  // namespace

void report_gain(std::FILE* report, const bank_wave& w, double gain) {
  if (gain < 1)
    std::fprintf(report, "wave %d %s: loops scaled by %.3f dB so that none clips\n", w.number,
                 escaped_name(w.name).c_str(), 20 * std::log10(gain));
}

void for_each_loop(const bank& b, const loop_sink& sink) {
  // A cycle too long to be made in the memory at hand is refused before any
  // work, and as many cycles are made at once as the memory allows.
  std::int64_t longest = 0;
  for (const bank_sample& s : b.samples) longest = std::max(longest, s.points());
  const std::int64_t need = longest * bytes_per_point, have = memory_at_hand() - kept_bytes;
  if (need > have)
    throw bank_error("its longest cycle, of " + std::to_string(longest) + " points, needs " +
                     std::to_string(need) + " bytes to be looped, more than the " +
                     std::to_string(std::max<std::int64_t>(have, 0)) + " at hand");
  const std::size_t most_threads = static_cast<std::size_t>(std::max<std::int64_t>(1, have / need));
  for (std::size_t first = 0; first < b.waves.size();) {
    std::size_t last = first;
    std::int64_t bytes = 0;
    while (last < b.waves.size() && bytes + loop_bytes(b, b.waves[last]) <= kept_bytes)
      bytes += loop_bytes(b, b.waves[last++]);
    const bool keep = last > first;
    if (!keep) last = first + 1;
    make_waves(b, first, last, keep, most_threads, sink);
    first = last;
  }
}
