// The synthesis pass of a voice: every sample's points and largest value,
// on every core, with the bytes of the bank exactly those of the
// straightforward loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/run_watch.h"
#include "synth/fast_sine.h"

struct run_context;
struct sample;
struct sine_term;

enum class synthesis_path {
  fast,   // vectorised sines, points that a bound cannot settle done again exactly
  exact,  // the straightforward loop for every point, a power and a sine a term
};

// How many points went which way, for the benchmarks and the tests.
struct synthesis_counts {
  long long points = 0;     // every point of every sample
  long long exact = 0;      // made the straightforward way: all of them
                            // where the fast sine could not take the sample,
                            // or more than half might be its largest
  long long maximum = 0;    // ... because they might be a sample's largest
  long long undecided = 0;  // ... because the bound could not decide their number
};

// What a voice's points in doubles may take before they are no longer all
// held at once: enough for the largest voices of an ordinary bank, a small
// share of a machine's memory.
constexpr std::size_t voice_memory_budget = std::size_t{128} << 20;

struct synthesis_options {
  synthesis_path path = synthesis_path::fast;
  sine_kernel kernel = best_sine_kernel();
  int threads = 0;  // 0: one per processor this process may run on
  // Tests widen (or switch off) the bound to see the exact recomputation
  // at work, or to see what it protects against.
  double bound_scale = 1;
  synthesis_counts* counts = nullptr;  // added to when given
  std::size_t memory_budget = voice_memory_budget;  // bytes of a voice's doubles held at once
};

struct first_pass;

// The synthesis of one voice (the run's current w_list), for the bank's
// writer: every sample's maxabs and the voice maximum at once, then each
// sample's data, in list order. The data hold, for every point, a value
// that the bank's 16-bit conversion turns into the same number as the
// straightforward loop's value, and equal to it where the point may be the
// sample's maximum.
//
// A voice whose doubles fit in the budget is made whole at once, every
// sample keeping its data (allocated here, counted). A larger one is made
// twice: a first pass keeps only each sample's maxabs, and points() makes
// a sample's data again, with the next few, for the writer to take and
// give back with written(); at most the budget, or one sample when the
// largest is larger, is held at a time. The bytes are the same either way.
class voice_synthesis {
 public:
  // recall: fills the voice's points in place from an earlier run of the
  // same key (see synthesis_key) and says whether it did; a voice recalled
  // is not made again. Asked only of a voice whose points are all held.
  voice_synthesis(run_context& m, const synthesis_options& options,
                  const std::function<bool(voice_points&)>& recall = nullptr);
  voice_synthesis(const voice_synthesis&) = delete;
  voice_synthesis& operator=(const voice_synthesis&) = delete;
  ~voice_synthesis();

  double maximum() const { return voice_max_; }
  // The sample's data, made now if the voice does not keep them.
  double* points(sample& s);
  // The writer is done with the sample's data: released unless kept.
  void written(sample& s);
  // Whether every sample's points are held at once, and so can be shown
  // whole by held().
  bool kept() const { return kept_; }
  bool recalled() const { return recalled_; }
  voice_points held() const;

 private:
  // The voice's two ways of being made: held whole when its points fit
  // the memory budget, or only measured, each sample made again when it
  // is written.
  void measure();
  void make_room();
  bool recalled_from(const std::function<bool(voice_points&)>& recall);
  void make_whole();
  void find_maxima_only();
  void allocate(sample& s);

  void find_maximum();
  void settle(int worker, std::size_t k);
  void count_points(std::size_t k);
  sine_term* terms_of(int worker);
  std::uint64_t* bits_of(int worker);

  run_context& m_;
  synthesis_options options_;
  std::size_t count_ = 0;
  std::size_t largest_ = 0;  // points of the longest sample
  std::size_t most_terms_ = 1;
  int workers_ = 1;
  bool kept_ = true;
  bool recalled_ = false;
  double voice_max_ = 0;
  std::unique_ptr<sample*[]> samples_;
  std::unique_ptr<first_pass[]> first_;
  std::unique_ptr<sine_term[]> terms_;
  std::unique_ptr<std::uint64_t[]> exact_bits_;
};

// Everything the points of the run's current voice depend on, as bytes:
// two voices of the same key are made into the same points.
std::string synthesis_key(const run_context& m, const synthesis_options& options);

// The whole voice at once, whatever its size: every sample keeps its data.
// Returns the voice maximum.
double synthesise_voice(run_context& m, const synthesis_options& options);
