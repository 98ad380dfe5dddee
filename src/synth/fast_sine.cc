#include "synth/fast_sine.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>

// The fast sine of x, |x| <= X <= 2^22, works in half turns:
//
//   q = x / pi, rounded (x times the double nearest 1/pi),
//   k = q rounded to a whole number (through the 1.5 x 2^52 trick),
//   f = q - k, |f| <= 1/2, exact (Sterbenz),
//   sin x = (-1)^k sin(pi f), and sin(pi f) = f P(f^2), P of degree 5: the
//     Taylor series of sin(pi f) to f^27, economised to degree 11 with
//     Chebyshev polynomials over |f| <= 1/2, its coefficients rounded to
//     doubles.
//
// Its error against the true sine of the double x, u = 2^-53:
//
// 1. Reduction. q is off x / pi by at most (2u + u^2) |x| / pi (1/pi's
//    rounding and the product's); f inherits that error, and sin(pi f)
//    changes by at most pi times it: at most 2u (1 + u) X < (X + 4) 2^-52.
// 2. Approximation, bounded in exact rational arithmetic when the
//    coefficients were made (with pi to 200 digits): the Taylor remainder
//    after f^27 is below (pi / 2)^29 / 29! < 2^-84; the economisation from
//    degree 27 down to 11 changes the polynomial by at most the sum of
//    |c_k| 2^-k / 2^(k-1) over the degrees removed, 1.33364e-11; rounding
//    the six coefficients adds at most sum |dc_k| 2^-k < 4.5e-17.
// 3. Evaluation. f^2, Horner's rule on it and the final product: at most
//    12 roundings in a row, no term through more than 17 of them (with
//    f^2's own): at most gamma_28 sum |c_k| 2^-k < 7.2e-15.
//
// Sum: below 1.3344e-11 + (X + 4) 2^-52 < 2^-36 + (X + 4) 2^-52. Fused
// multiply-adds round less, never more.
//
// The bound is absolute and holds for any argument, a subnormal one
// included: the sine of a subnormal x is f P(f^2) with f = x / pi rounded
// among the subnormals, off by at most 2^-1075 times pi, far inside 2^-36.
// What the products of such sines with quiet amplitudes lose is counted
// where the terms are summed (voice_synthesis.cc).
//
// The argument x = i x step x number + start is formed with a product and
// a sum, each rounded, exactly as the straightforward loop forms it: the
// bound is on the sine of the same double x, not on the musical phase. The
// kernels compiled for AVX2 and FMA could fuse that product and sum into
// one rounding if the compiler were free to contract them; the build's
// -ffp-contract=off is what keeps x the straightforward loop's, and with it
// the bytes of the bank. The multiply-adds that are fused on purpose are
// written as such (the polynomial and the sum of terms).
double fast_sine_error(double max_argument) { return 0x1p-36 + (max_argument + 4) * 0x1p-52; }

namespace {

constexpr double inv_pi = 0x1.45f306dc9c883p-2;
// Adding it rounds to a whole number and leaves that number's low bits in
// the low bits of the double.
constexpr double round_magic = 0x1.8p52;

constexpr double c1 = 0x1.921fb543841b2p+1;
constexpr double c3 = -0x1.4abbce3897d61p+2;
constexpr double c5 = 0x1.466bbc0213c8fp+1;
constexpr double c7 = -0x1.32d08dd2f37aep-1;
constexpr double c9 = 0x1.4fffeb77446f3p-4;
constexpr double c11 = -0x1.cac78638651ecp-8;

// Points are made in groups whose sums stay in registers while the terms
// go by: 8 on the baseline, 16 with AVX2, 32 with AVX-512.
constexpr int widest_group = 32;

inline __m128d sin2(__m128d x) {
  const __m128d magic = _mm_set1_pd(round_magic);
  __m128d q = _mm_mul_pd(x, _mm_set1_pd(inv_pi));
  __m128d t = _mm_add_pd(q, magic);
  __m128d r = _mm_sub_pd(q, _mm_sub_pd(t, magic));
  __m128d odd = _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(t), 63));
  __m128d y = _mm_mul_pd(r, r);
  __m128d p = _mm_set1_pd(c11);
  p = _mm_add_pd(_mm_mul_pd(p, y), _mm_set1_pd(c9));
  p = _mm_add_pd(_mm_mul_pd(p, y), _mm_set1_pd(c7));
  p = _mm_add_pd(_mm_mul_pd(p, y), _mm_set1_pd(c5));
  p = _mm_add_pd(_mm_mul_pd(p, y), _mm_set1_pd(c3));
  p = _mm_add_pd(_mm_mul_pd(p, y), _mm_set1_pd(c1));
  return _mm_mul_pd(p, _mm_xor_pd(r, odd));
}

void points_baseline(const sine_term* terms, std::size_t n, double step, double* out, int first) {
  const __m128d vstep = _mm_set1_pd(step);
  __m128d along[4], acc[4];
  for (int v = 0; v < 4; ++v) {
    // i x step, i a whole number exactly as the straightforward loop has it.
    along[v] = _mm_mul_pd(_mm_set_pd(first + 2 * v + 1, first + 2 * v), vstep);
    acc[v] = _mm_setzero_pd();
  }
  for (std::size_t h = 0; h < n; ++h) {
    const __m128d amplitude = _mm_set1_pd(terms[h].amplitude);
    const __m128d number = _mm_set1_pd(terms[h].number);
    const __m128d start = _mm_set1_pd(terms[h].start);
    for (int v = 0; v < 4; ++v) {
      __m128d x = _mm_add_pd(_mm_mul_pd(along[v], number), start);
      acc[v] = _mm_add_pd(acc[v], _mm_mul_pd(amplitude, sin2(x)));
    }
  }
  for (int v = 0; v < 4; ++v) _mm_storeu_pd(out + 2 * v, acc[v]);
}

__attribute__((target("avx2,fma"))) inline __m256d sin4(__m256d x) {
  const __m256d magic = _mm256_set1_pd(round_magic);
  __m256d q = _mm256_mul_pd(x, _mm256_set1_pd(inv_pi));
  __m256d t = _mm256_add_pd(q, magic);
  __m256d r = _mm256_sub_pd(q, _mm256_sub_pd(t, magic));
  __m256d odd = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(t), 63));
  __m256d y = _mm256_mul_pd(r, r);
  __m256d p = _mm256_set1_pd(c11);
  p = _mm256_fmadd_pd(p, y, _mm256_set1_pd(c9));
  p = _mm256_fmadd_pd(p, y, _mm256_set1_pd(c7));
  p = _mm256_fmadd_pd(p, y, _mm256_set1_pd(c5));
  p = _mm256_fmadd_pd(p, y, _mm256_set1_pd(c3));
  p = _mm256_fmadd_pd(p, y, _mm256_set1_pd(c1));
  return _mm256_mul_pd(p, _mm256_xor_pd(r, odd));
}

__attribute__((target("avx2,fma"))) void points_avx2(const sine_term* terms, std::size_t n,
                                                     double step, double* out, int first) {
  const __m256d vstep = _mm256_set1_pd(step);
  __m256d along[4], acc[4];
  for (int v = 0; v < 4; ++v) {
    const int i = first + 4 * v;
    along[v] = _mm256_mul_pd(_mm256_set_pd(i + 3, i + 2, i + 1, i), vstep);
    acc[v] = _mm256_setzero_pd();
  }
  for (std::size_t h = 0; h < n; ++h) {
    const __m256d amplitude = _mm256_broadcast_sd(&terms[h].amplitude);
    const __m256d number = _mm256_broadcast_sd(&terms[h].number);
    const __m256d start = _mm256_broadcast_sd(&terms[h].start);
    for (int v = 0; v < 4; ++v) {
      // The argument as the straightforward loop forms it: a product, then
      // a sum, each rounded, never fused.
      __m256d x = _mm256_add_pd(_mm256_mul_pd(along[v], number), start);
      acc[v] = _mm256_fmadd_pd(amplitude, sin4(x), acc[v]);
    }
  }
  for (int v = 0; v < 4; ++v) _mm256_storeu_pd(out + 4 * v, acc[v]);
}

__attribute__((target("avx512f"))) inline __m512d sin8(__m512d x) {
  const __m512d magic = _mm512_set1_pd(round_magic);
  __m512d q = _mm512_mul_pd(x, _mm512_set1_pd(inv_pi));
  __m512d t = _mm512_add_pd(q, magic);
  __m512d r = _mm512_sub_pd(q, _mm512_sub_pd(t, magic));
  __m512i odd = _mm512_maskz_slli_epi64(0xff, _mm512_castpd_si512(t), 63);
  __m512d y = _mm512_mul_pd(r, r);
  __m512d p = _mm512_set1_pd(c11);
  p = _mm512_fmadd_pd(p, y, _mm512_set1_pd(c9));
  p = _mm512_fmadd_pd(p, y, _mm512_set1_pd(c7));
  p = _mm512_fmadd_pd(p, y, _mm512_set1_pd(c5));
  p = _mm512_fmadd_pd(p, y, _mm512_set1_pd(c3));
  p = _mm512_fmadd_pd(p, y, _mm512_set1_pd(c1));
  __m512d signed_r = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(r), odd));
  return _mm512_mul_pd(p, signed_r);
}

__attribute__((target("avx512f"))) void points_avx512(const sine_term* terms, std::size_t n,
                                                      double step, double* out, int first) {
  const __m512d vstep = _mm512_set1_pd(step);
  __m512d along[4], acc[4];
  for (int v = 0; v < 4; ++v) {
    const int i = first + 8 * v;
    along[v] =
        _mm512_mul_pd(_mm512_set_pd(i + 7, i + 6, i + 5, i + 4, i + 3, i + 2, i + 1, i), vstep);
    acc[v] = _mm512_setzero_pd();
  }
  for (std::size_t h = 0; h < n; ++h) {
    const __m512d amplitude = _mm512_set1_pd(terms[h].amplitude);
    const __m512d number = _mm512_set1_pd(terms[h].number);
    const __m512d start = _mm512_set1_pd(terms[h].start);
    for (int v = 0; v < 4; ++v) {
      __m512d x = _mm512_add_pd(_mm512_mul_pd(along[v], number), start);
      acc[v] = _mm512_fmadd_pd(amplitude, sin8(x), acc[v]);
    }
  }
  for (int v = 0; v < 4; ++v) _mm512_storeu_pd(out + 8 * v, acc[v]);
}

using points_fn = void (*)(const sine_term*, std::size_t, double, double*, int);

struct kernel_row {
  sine_kernel kernel;
  points_fn points;
  int group;  // points per call
};

const kernel_row kernels[] = {
    {sine_kernel::baseline, points_baseline, 8},
    {sine_kernel::avx2_fma, points_avx2, 16},
    {sine_kernel::avx512, points_avx512, 32},
};

const kernel_row& row_of(sine_kernel kernel) {
  for (const kernel_row& r : kernels)
    if (r.kernel == kernel) return r;
  return kernels[0];
}

}  // namespace

bool kernel_available(sine_kernel kernel) {
  __builtin_cpu_init();
  switch (kernel) {
    case sine_kernel::baseline: return true;
    case sine_kernel::avx2_fma:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case sine_kernel::avx512: return __builtin_cpu_supports("avx512f");
  }
  return false;
}

sine_kernel best_sine_kernel() {
  for (sine_kernel k : {sine_kernel::avx512, sine_kernel::avx2_fma})
    if (kernel_available(k)) return k;
  return sine_kernel::baseline;
}

void fast_points(sine_kernel kernel, const sine_term* terms, std::size_t n, double step,
                 double* data, int length) {
  const kernel_row& row = row_of(kernel);
  double tail[widest_group];
  for (int first = 0; first < length; first += row.group) {
    // The last group may run past the sample: it goes through a copy.
    double* out = length - first >= row.group ? data + first : tail;
    row.points(terms, n, step, out, first);
    if (out == tail) std::copy(tail, tail + (length - first), data + first);
  }
}

double fast_sin(sine_kernel kernel, double x) {
  const sine_term one = {1, 1, 0};
  double out[widest_group];
  // Point 1 with a step of x: the argument is x itself.
  row_of(kernel).points(&one, 1, x, out, 0);
  return out[1];
}
