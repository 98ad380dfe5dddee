#include "synth/voice_synthesis.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "core/errex.h"
#include "core/normalisation.h"
#include "core/parallel.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "s1m/s1m_writer.h"
#include "synth/synthesis.h"
#include "synth/synthesis_machine.h"

// What the fast pass knows of a sample until its points are settled.
struct first_pass {
  bool all_exact = false;
  double bound = 0;
  int maximum = 0;    // points made again as maximum candidates
  int undecided = 0;  // points made again in the settling
  // One bit a point, set once the point holds the straightforward loop's
  // value: such a point is never made again.
  std::uint64_t* made_exact = nullptr;
};

namespace {

const char* const no_memory = "Unable to allocate sample memory.";

constexpr double u = 0x1p-53;  // unit roundoff

// What the standard library's sine may be off by: glibc documents at most
// one unit in the last place; four units of the largest result keep a
// margin.
constexpr double libm_sine_error = 0x1p-51;

// An upper bound on |F - S| at any point of a sample: F the fast sum, S the
// straightforward one, both of the same n terms with amplitudes a_h.
//
// Let t_h = a_h sin(x_h), with x_h the double argument that both form.
// S adds fl(a_h sin_libm(x_h)) in order; each product is off t_h by at most
// a_h libm_sine_error + u a_h (its rounding), and n roundings of the
// running sum add at most gamma_n sum |terms| (gamma_n = n u / (1 - n u))
// <= gamma_n A (1 + 2 u) with A = sum a_h. F adds the fast sine's terms,
// each off t_h by a_h fast_sine_error, with a rounding of the product (or
// none where it is fused into the sum), and its own n roundings of the
// running sum, again at most gamma_n A (1 + 2 u). So, while every product
// stays a normal number,
//
//   |F - S| <= A (fast_sine_error + libm_sine_error + 4u + 2.01 gamma_n).
//
// Very quiet harmonics (a level of -700 dB is a legal one) take products
// below 2^-1022, where a rounding is off by up to half the smallest
// subnormal, 2^-1075, whatever the size of the product: an absolute error
// the relative terms above do not count. Each product of F and of S, and
// the sine of a subnormal argument, rounds so at most once: 3n x 2^-1075
// in all. Sums never round that way (a sum that lands among the subnormals
// is exact). The absolute term below is n x 2^-1072, more than that.
//
// A itself is summed in doubles: the computed sum times 1 / (1 - gamma_n)
// bounds the true one. A final factor covers the roundings of this
// formula while its values are normal; where they are not, its products
// underflow (to 0 for amplitudes below about 2^-1000), each off by at most
// 2^-1075, which the absolute term's margin covers as well.
double sum_bound(const sine_term* terms, std::size_t n, double fast_sine_error) {
  double a = 0;
  for (std::size_t h = 0; h < n; ++h) a += terms[h].amplitude;
  const double nu = static_cast<double>(n) * u;
  if (nu >= 0.5) return std::numeric_limits<double>::infinity();
  const double gamma = nu / (1 - nu);
  const double per_amplitude = fast_sine_error + libm_sine_error + 4 * u + 2.01 * gamma;
  const double relative = a / (1 - gamma) * per_amplitude * (1 + 0x1p-40);
  const double absolute = (static_cast<double>(n) + 4) * 0x1p-1072;
  return relative + absolute;
}

// The largest argument the fast sine meets in a sample, those of the points
// past its end that the last group of points computes included; infinite
// when one is not a number.
double largest_argument(const sample& s, const sine_term* terms, std::size_t n, double step) {
  const double top = (s.length + 32) * step;
  double most = 0;
  for (std::size_t h = 0; h < n; ++h) {
    double reach = top * std::fabs(terms[h].number) + std::fabs(terms[h].start);
    if (!(reach <= most))
      most = std::isnan(reach) ? std::numeric_limits<double>::infinity() : reach;
  }
  // The arguments themselves are rounded products and sums of these.
  return most * (1 + 0x1p-40);
}

// A sample whose candidates for its largest point are more than this share
// of its points goes the straightforward way at once: the fast pass was
// cheap next to them, and nothing more is spent on it.
constexpr int candidate_share_divisor = 2;

std::size_t exact_words(int length) { return (static_cast<std::size_t>(length) + 63) / 64; }

void mark_exact(std::uint64_t* bits, int i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }

bool is_exact(const std::uint64_t* bits, int i) { return (bits[i / 64] >> (i % 64)) & 1; }

void all_points_exact(sample& s, const sine_term* terms, std::size_t n, double step) {
  double max = 0;
  for (int i = 0; i < s.length; ++i) {
    s.data[i] = exact_point(terms, n, step, i);
    if (std::fabs(s.data[i]) > max) max = std::fabs(s.data[i]);
  }
  s.maxabs = max;
}

// Every point, fast; then exactly those that may be the largest, so that
// maxabs is the straightforward loop's.
void synthesise_sample(sample& s, sine_term* terms, first_pass& first,
                       const synthesis_options& options) {
  first.all_exact = true;
  if (options.path == synthesis_path::exact) {
    gen_sample(s, s.data, &s.maxabs);
    return;
  }
  const std::size_t n = harmonic_count(s);
  sample_terms(s, terms);
  const double step = point_step(s);
  const double reach = largest_argument(s, terms, n, step);
  if (!(reach <= fast_sine_limit)) {
    all_points_exact(s, terms, n, step);
    return;
  }

  fast_points(options.kernel, terms, n, step, s.data, s.length);
  double fast_max = 0;
  for (int i = 0; i < s.length; ++i) fast_max = std::max(fast_max, std::fabs(s.data[i]));

  const double bound = sum_bound(terms, n, fast_sine_error(reach)) * options.bound_scale;
  if (!std::isfinite(bound) || !std::isfinite(fast_max)) {
    all_points_exact(s, terms, n, step);
    return;
  }
  first.all_exact = false;
  if (options.bound_scale <= 0) {
    s.maxabs = fast_max;
    return;
  }
  // The largest exact point P lies within the bound of its fast value,
  // which in turn is at least the fast maximum less the bound: every point
  // that may be the largest has a fast value within twice the bound of the
  // fast maximum.
  const double candidate = fast_max - 2 * bound;
  int candidates = 0;
  for (int i = 0; i < s.length; ++i) candidates += std::fabs(s.data[i]) >= candidate;
  if (candidates > s.length / candidate_share_divisor) {
    all_points_exact(s, terms, n, step);
    first.all_exact = true;
    return;
  }
  std::fill(first.made_exact, first.made_exact + exact_words(s.length), 0);
  double max = 0;
  for (int i = 0; i < s.length; ++i) {
    if (std::fabs(s.data[i]) < candidate) continue;
    s.data[i] = exact_point(terms, n, step, i);
    mark_exact(first.made_exact, i);
    if (std::fabs(s.data[i]) > max) max = std::fabs(s.data[i]);
  }
  s.maxabs = max;
  first.bound = bound;
  first.maximum = candidates;
}

// Once the divisor of the normalisation is known: every point whose 16-bit
// number the bound cannot decide is made again the straightforward way.
//
// The bank stores the number ssround(g(v)) of a point v, g(v) = (v /
// divisor) x full_scale, each operation rounded. For the exact value S and
// the fast one F, |S - F| <= bound, so |g(S) - g(F)| <= bound / divisor x
// full_scale plus the roundings of both, each within 2u (1 + u) of
// |g| <= full_scale (1 + bound / divisor): below the margin. ssround only
// jumps at the half-integers (not at 0): where g(F) lies farther than the
// margin from every one of them, g(S) lies between the same two, and the
// stored number is the same. A divisor of 0 (a silent voice), or one that
// is not a finite number, decides nothing: every point not yet exact is
// made so.
void settle_sample(sample& s, sine_term* terms, first_pass& first, double divisor,
                   const synthesis_options& options) {
  if (first.all_exact || options.bound_scale <= 0) return;
  const double step = point_step(s);
  // The terms are worked out again only for a sample that needs them.
  std::size_t n = 0;
  bool have_terms = false;
  const bool decides = divisor > 0 && std::isfinite(divisor);
  const double spread = first.bound / divisor;
  const double margin = spread * full_scale * (1 + 0x1p-30) + 0x1p-30 * (1 + spread);
  for (int i = 0; i < s.length; ++i) {
    if (is_exact(first.made_exact, i)) continue;
    if (decides) {
      const double g = std::fabs(s.data[i] / divisor * full_scale);
      // Not a number (from a point that is none) fails the test as well.
      if (std::fabs(g - std::floor(g) - 0.5) > margin) continue;
    }
    if (!have_terms) {
      n = harmonic_count(s);
      sample_terms(s, terms);
      have_terms = true;
    }
    s.data[i] = exact_point(terms, n, step, i);
    ++first.undecided;
  }
}

}  // namespace

voice_synthesis::~voice_synthesis() = default;

voice_synthesis::voice_synthesis(run_context& m, const synthesis_options& options,
                                 const std::function<bool(voice_points&)>& recall)
    : m_(m), options_(options) {
  measure();
  make_room();
  if (kept_ && recall && recalled_from(recall)) return;
  if (kept_)
    make_whole();
  else
    find_maxima_only();
}

void voice_synthesis::measure() {
  std::size_t bytes = 0;
  for (wave* w = m_.w_list; w != nullptr; w = w->next) {
    for (sample* s = w->samples; s != nullptr; s = s->next) {
      ++count_;
      most_terms_ = std::max(most_terms_, harmonic_count(*s));
      largest_ = std::max(largest_, static_cast<std::size_t>(s->length));
      bytes += static_cast<std::size_t>(s->length) * sizeof(double);
    }
  }
  kept_ = bytes <= options_.memory_budget;
  int workers = options_.threads > 0 ? options_.threads : available_processors();
  workers = std::max(1, std::min(workers, static_cast<int>(count_)));
  if (!kept_) {
    // As many samples at a time as the budget holds, and at least one.
    const std::size_t fit = options_.memory_budget / (largest_ * sizeof(double));
    workers = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(fit, workers)));
  }
  workers_ = workers;
}

// Working room, released with the voice: the samples in list order, what
// the first pass found of each, each worker's terms, and the marks of
// exact points (of every sample when the voice is kept, else of one sample
// a worker).
void voice_synthesis::make_room() {
  samples_.reset(new_array<sample*>(count_));
  if (!samples_) errex(m_, 0, no_memory);
  std::size_t at = 0;
  std::size_t words = 0;
  for (wave* w = m_.w_list; w != nullptr; w = w->next)
    for (sample* s = w->samples; s != nullptr; s = s->next) {
      samples_[at++] = s;
      words += exact_words(s->length);
      if (kept_) allocate(*s);
    }
  if (!kept_) words = exact_words(static_cast<int>(largest_)) * static_cast<std::size_t>(workers_);
  first_.reset(new_array<first_pass>(count_));
  terms_.reset(new_array<sine_term>(most_terms_ * static_cast<std::size_t>(workers_)));
  exact_bits_.reset(new_array<std::uint64_t>(words));
  if (!first_ || !terms_ || !exact_bits_) errex(m_, 0, no_memory);
}

bool voice_synthesis::recalled_from(const std::function<bool(voice_points&)>& recall) {
  voice_points v = held();
  // A recall that fails part way leaves points that the synthesis makes
  // again, every one.
  if (!recall(v) || v.maxima.size() != count_) return false;
  for (std::size_t k = 0; k < count_; ++k) samples_[k]->maxabs = v.maxima[k];
  find_maximum();
  recalled_ = true;
  return true;
}

// Every sample made and held: both passes, then the points settled against
// the voice's divisor.
void voice_synthesis::make_whole() {
  std::uint64_t* bits = exact_bits_.get();
  for (std::size_t k = 0; k < count_; ++k) {
    first_[k].made_exact = bits;
    bits += exact_words(samples_[k]->length);
  }
  run_parallel(workers_, count_, [&](int worker, std::size_t k) {
    synthesise_sample(*samples_[k], terms_of(worker), first_[k], options_);
  });
  find_maximum();
  run_parallel(workers_, count_, [&](int worker, std::size_t k) { settle(worker, k); });
  for (std::size_t k = 0; k < count_; ++k) count_points(k);
}

// Too large to hold: each worker makes its samples in a room of its own,
// and keeps only their largest points; points() makes each again.
void voice_synthesis::find_maxima_only() {
  std::unique_ptr<double[]> rooms(new_array<double>(largest_ * static_cast<std::size_t>(workers_)));
  if (!rooms) errex(m_, 0, no_memory);
  run_parallel(workers_, count_, [&](int worker, std::size_t k) {
    sample& s = *samples_[k];
    s.data = rooms.get() + largest_ * static_cast<std::size_t>(worker);
    first_pass first;
    first.made_exact = bits_of(worker);
    synthesise_sample(s, terms_of(worker), first, options_);
    s.data = nullptr;
  });
  find_maximum();
}

void voice_synthesis::allocate(sample& s) {
  s.data = new_array<double>(static_cast<std::size_t>(s.length));
  m_.d_malloc += 1;
  if (s.data == nullptr) errex(m_, 0, no_memory);
}

voice_points voice_synthesis::held() const {
  voice_points v;
  if (!kept_) return v;
  for (std::size_t k = 0; k < count_; ++k) {
    v.samples.push_back(samples_[k]->data);
    v.lengths.push_back(samples_[k]->length);
    v.maxima.push_back(samples_[k]->maxabs);
  }
  return v;
}

void voice_synthesis::find_maximum() {
  for (std::size_t k = 0; k < count_; ++k)
    if (samples_[k]->maxabs > voice_max_) voice_max_ = samples_[k]->maxabs;
}

void voice_synthesis::settle(int worker, std::size_t k) {
  sample& s = *samples_[k];
  const double divisor = normalisation_divisor(m_.v_norm, s.maxabs, voice_max_);
  settle_sample(s, terms_of(worker), first_[k], divisor, options_);
}

void voice_synthesis::count_points(std::size_t k) {
  if (options_.counts == nullptr) return;
  options_.counts->points += samples_[k]->length;
  if (first_[k].all_exact) options_.counts->exact += samples_[k]->length;
  options_.counts->maximum += first_[k].maximum;
  options_.counts->undecided += first_[k].undecided;
}

sine_term* voice_synthesis::terms_of(int worker) {
  return terms_.get() + most_terms_ * static_cast<std::size_t>(worker);
}

std::uint64_t* voice_synthesis::bits_of(int worker) {
  return exact_bits_.get() + exact_words(static_cast<int>(largest_)) * static_cast<std::size_t>(worker);
}

double* voice_synthesis::points(sample& s) {
  if (kept_ || s.data != nullptr) return s.data;
  // The sample and the next ones, as many as there are workers, made
  // again from the start: each the same as in the first pass, its largest
  // point included, and then settled.
  std::size_t from = 0;
  while (samples_[from] != &s) ++from;
  const std::size_t batch = std::min(count_ - from, static_cast<std::size_t>(workers_));
  for (std::size_t k = from; k < from + batch; ++k) allocate(*samples_[k]);
  run_parallel(workers_, batch, [&](int worker, std::size_t j) {
    const std::size_t k = from + j;
    first_[k] = first_pass{};
    first_[k].made_exact = bits_of(worker);
    synthesise_sample(*samples_[k], terms_of(worker), first_[k], options_);
    settle(worker, k);
    count_points(k);
  });
  return s.data;
}

void voice_synthesis::written(sample& s) {
  if (kept_) return;
  delete[] s.data;
  s.data = nullptr;
}

namespace {

template <class T>
void put(std::string& key, T value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::string synthesis_key(const run_context& m, const synthesis_options& options) {
  std::string key = "kalvox voice 1";
  // The settling of points that might round either way divides by the
  // voice's or the sample's largest, so the normalisation is part of it.
  put(key, static_cast<int>(options.path));
  put(key, static_cast<int>(options.kernel));
  put(key, options.bound_scale);
  put(key, m.v_norm);
  for (const wave* w = m.w_list; w != nullptr; w = w->next)
    for (const sample* s = w->samples; s != nullptr; s = s->next) {
      put(key, s->freq);
      put(key, s->length);
      for (const harmonic* h = s->harmonics; h != nullptr; h = h->next) {
        put(key, h->number);
        put(key, h->level);
        put(key, h->phase);
      }
      // No harmonic has this number: the next sample begins after it.
      put(key, 0);
    }
  return key;
}

double synthesise_voice(run_context& m, const synthesis_options& options) {
  synthesis_options keep = options;
  keep.memory_budget = std::numeric_limits<std::size_t>::max();
  return voice_synthesis(m, keep).maximum();
}
