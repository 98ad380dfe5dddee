#include "kalvox_bank/fourier.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

enum class kind { to_real, from_real, forward, backward };
constexpr int kinds = 4;

std::mutex planner;

// The plans made so far, given back with FFTW's own memory at exit.
struct plan_cache {
  std::map<std::pair<kind, std::size_t>, fftw_plan> made;
  ~plan_cache() {
    for (auto& entry : made) fftw_destroy_plan(entry.second);
    fftw_cleanup();
  }
};
plan_cache plans;

constexpr unsigned flags = FFTW_ESTIMATE | FFTW_NO_SIMD | FFTW_DESTROY_INPUT;

// FFTW's planner is not thread-safe; executing a plan on new arrays is.
fftw_plan plan_made(kind k, std::size_t n) {
  std::lock_guard<std::mutex> lock(planner);
  auto found = plans.made.find({k, n});
  if (found != plans.made.end()) return found->second;
  const int size = static_cast<int>(n);
  fftw_plan p = nullptr;
  // Scratch arrays of the kind the plan will run on: FFTW's own allocator
  // gives every array the same alignment.
  fftw_complex* c = fftw_alloc_complex(n);
  double* r = fftw_alloc_real(n);
  if (c == nullptr || r == nullptr) {
    fftw_free(c);
    fftw_free(r);
    throw std::bad_alloc();
  }
  // The real transforms are planned in FFTW's half-complex layout, whose
  // plans are made several times faster than those of its complex one.
  double* r2 = fftw_alloc_real(n);
  switch (k) {
    case kind::to_real: p = fftw_plan_r2r_1d(size, r, r2, FFTW_HC2R, flags); break;
    case kind::from_real: p = fftw_plan_r2r_1d(size, r, r2, FFTW_R2HC, flags); break;
    case kind::forward: p = fftw_plan_dft_1d(size, c, c, FFTW_FORWARD, flags); break;
    case kind::backward: p = fftw_plan_dft_1d(size, c, c, FFTW_BACKWARD, flags); break;
  }
  fftw_free(c);
  fftw_free(r);
  fftw_free(r2);
  if (p == nullptr) throw std::bad_alloc();
  plans.made.emplace(std::make_pair(k, n), p);
  return p;
}

// A thread's last plan of each kind, found again without the lock: while
// the planning thread makes a plan it holds the lock for the whole of it,
// and every transform of the fits would wait on it. A fit takes a score of
// transforms of the same two sizes, and cycles of one length come to it
// one after another. Plans live until the program ends.
fftw_plan plan_for(kind k, std::size_t n) {
  struct last_plan {
    std::size_t n = 0;
    fftw_plan plan = nullptr;
  };
  thread_local last_plan last[kinds];
  last_plan& l = last[static_cast<int>(k)];
  if (l.plan == nullptr || l.n != n) {
    l.plan = plan_made(k, n);
    l.n = n;
  }
  return l.plan;
}

fftw_complex* raw(cplx* p) { return reinterpret_cast<fftw_complex*>(p); }

}  // namespace

template <typename T>
fourier_array<T>::fourier_array(std::size_t n) : p_(nullptr), n_(n) {
  p_ = static_cast<T*>(fftw_malloc(sizeof(T) * (n == 0 ? 1 : n)));
  if (p_ == nullptr) throw std::bad_alloc();
  for (std::size_t i = 0; i < n; ++i) p_[i] = T();
}

template <typename T>
fourier_array<T>::~fourier_array() {
  fftw_free(p_);
}

template class fourier_array<double>;
template class fourier_array<cplx>;

void halfcomplex_to_real(std::size_t n, double* in, double* out) {
  fftw_execute_r2r(plan_for(kind::to_real, n), in, out);
}

void real_to_halfcomplex(std::size_t n, double* in, double* out) {
  fftw_execute_r2r(plan_for(kind::from_real, n), in, out);
}

void hermitian_to_real(std::size_t n, cplx* in, double* out) {
  thread_local std::vector<double> half;
  half.resize(n);
  half[0] = in[0].real();
  for (std::size_t k = 1; 2 * k < n; ++k) {
    half[k] = in[k].real();
    half[n - k] = in[k].imag();
  }
  if (n % 2 == 0) half[n / 2] = in[n / 2].real();
  halfcomplex_to_real(n, half.data(), out);
}

void real_to_hermitian(std::size_t n, double* in, cplx* out) {
  thread_local std::vector<double> half;
  half.resize(n);
  real_to_halfcomplex(n, in, half.data());
  out[0] = half[0];
  for (std::size_t k = 1; 2 * k < n; ++k) out[k] = cplx(half[k], half[n - k]);
  if (n % 2 == 0) out[n / 2] = half[n / 2];
}

void complex_forward(std::size_t n, cplx* data) {
  fftw_execute_dft(plan_for(kind::forward, n), raw(data), raw(data));
}

void complex_backward(std::size_t n, cplx* data) {
  fftw_execute_dft(plan_for(kind::backward, n), raw(data), raw(data));
}

void multiply_spectra(std::size_t n, cplx* a, const cplx* b) {
  double* x = reinterpret_cast<double*>(a);
  const double* y = reinterpret_cast<const double*>(b);
  for (std::size_t j = 0; j < 2 * n; j += 2) {
    const double re = x[j] * y[j] - x[j + 1] * y[j + 1];
    x[j + 1] = x[j] * y[j + 1] + x[j + 1] * y[j];
    x[j] = re;
  }
}

void plan_complex_transforms(std::size_t n) {
  plan_for(kind::forward, n);
  plan_for(kind::backward, n);
}

void plan_real_transforms(std::size_t n) {
  plan_for(kind::to_real, n);
  plan_for(kind::from_real, n);
}

namespace {

std::size_t smallest_made_of(std::size_t n, std::initializer_list<std::size_t> primes) {
  for (std::size_t m = n < 1 ? 1 : n;; ++m) {
    std::size_t r = m;
    for (std::size_t f : primes)
      while (r % f == 0) r /= f;
    if (r == 1) return m;
  }
}

}  // namespace

std::size_t smooth_size(std::size_t n) { return smallest_made_of(n, {2, 3, 5}); }

std::size_t padded_size(std::size_t n) { return smallest_made_of(n, {2, 3}); }
