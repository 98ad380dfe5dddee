#include "output/fast_sine.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The fast sine of x, |x| <= 2^22:
//
//   k = x / pi rounded to a whole number (through the 1.5 x 2^52 trick),
//   r = x - k pi, with pi = P1 + P2 + P3, P1 and P2 of 27 and 30 bits,
//   sin x = (-1)^k sin r, and sin r from its Taylor series to r^21.
//
// Its error against the true sine of the double x:
//
// 1. Reduction. |k| <= 2^22 / pi + 1 < 2^21, so k P1 (48 bits) and k P2
//    (51 bits) are exact, and each of the three subtractions rounds once,
//    by at most u |r| (u = 2^-53), with |r| <= pi/2 + 2^-28 < 1.58 (k may
//    miss the nearest whole number to x / pi by the rounding of x / pi).
//    k P3 rounds by at most u |k P3| < 2^-117, and |pi - P1 - P2 - P3| <
//    2^-112 contributes |k| 2^-112 < 2^-91. The sine is 1-Lipschitz: this
//    adds at most 3 u 1.58 + 2^-90 < 2^-50.
// 2. Truncation. The Lagrange remainder after r^21 is at most
//    |r|^23 / 23! < 1.58^23 / 23! < 2^-59.
// 3. Coefficients. Each 1/k! is rounded to the nearest double: at most
//    u sum |r|^k / k! = u sinh |r| < 2.4 u < 2^-51.
// 4. Evaluation. Horner's rule on r^2 followed by r + r^3 p, 22 roundings
//    at the most (without fused multiply-adds), errs by at most
//    gamma_44 sum |c_k| |r|^k <= 44 u / (1 - 44 u) sinh(1.58) < 2^-46.4.
//
// Sum: below 2^-46.1, rounded up to fast_sine_error = 2^-45. With fused
// multiply-adds (the AVX2 kernel) there are fewer roundings, not more.

namespace {

constexpr double p1 = 0x1.921fb54000000p+1;
constexpr double p2 = 0x1.10b4611800000p-29;
constexpr double p3 = 0x1.313198a2e0370p-60;
constexpr double inv_pi = 0x1.45f306dc9c883p-2;
// Adding it rounds to a whole number and leaves that number's low bits in
// the low bits of the double.
constexpr double round_magic = 0x1.8p52;

constexpr double c3 = -0x1.5555555555555p-3;
constexpr double c5 = 0x1.1111111111111p-7;
constexpr double c7 = -0x1.a01a01a01a01ap-13;
constexpr double c9 = 0x1.71de3a556c734p-19;
constexpr double c11 = -0x1.ae64567f544e4p-26;
constexpr double c13 = 0x1.6124613a86d09p-33;
constexpr double c15 = -0x1.ae7f3e733b81fp-41;
constexpr double c17 = 0x1.952c77030ad4ap-49;
constexpr double c19 = -0x1.2f49b46814157p-57;
constexpr double c21 = 0x1.71b8ef6dcf572p-66;

inline __m128d sin2(__m128d x) {
  const __m128d magic = _mm_set1_pd(round_magic);
  __m128d t = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(inv_pi)), magic);
  __m128d k = _mm_sub_pd(t, magic);
  __m128d r = _mm_sub_pd(x, _mm_mul_pd(k, _mm_set1_pd(p1)));
  r = _mm_sub_pd(r, _mm_mul_pd(k, _mm_set1_pd(p2)));
  r = _mm_sub_pd(r, _mm_mul_pd(k, _mm_set1_pd(p3)));
  __m128d odd = _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(t), 63));
  __m128d r2 = _mm_mul_pd(r, r);
  __m128d p = _mm_set1_pd(c21);
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c19));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c17));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c15));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c13));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c11));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c9));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c7));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c5));
  p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(c3));
  __m128d s = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), p));
  return _mm_xor_pd(s, odd);
}

void accumulate_baseline(const sine_term* terms, std::size_t n, const double* along, double* acc,
                         int count) {
  for (std::size_t h = 0; h < n; ++h) {
    const __m128d amplitude = _mm_set1_pd(terms[h].amplitude);
    const __m128d number = _mm_set1_pd(terms[h].number);
    const __m128d start = _mm_set1_pd(terms[h].start);
    for (int j = 0; j < count; j += 2) {
      __m128d x = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(along + j), number), start);
      __m128d sum = _mm_add_pd(_mm_loadu_pd(acc + j), _mm_mul_pd(amplitude, sin2(x)));
      _mm_storeu_pd(acc + j, sum);
    }
  }
}

__attribute__((target("avx2,fma"))) inline __m256d sin4(__m256d x) {
  const __m256d magic = _mm256_set1_pd(round_magic);
  __m256d t = _mm256_fmadd_pd(x, _mm256_set1_pd(inv_pi), magic);
  __m256d k = _mm256_sub_pd(t, magic);
  __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(p1), x);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(p2), r);
  r = _mm256_fnmadd_pd(k, _mm256_set1_pd(p3), r);
  __m256d odd = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(t), 63));
  __m256d r2 = _mm256_mul_pd(r, r);
  __m256d p = _mm256_set1_pd(c21);
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c19));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c17));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c15));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c13));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c11));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c9));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c7));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c5));
  p = _mm256_fmadd_pd(p, r2, _mm256_set1_pd(c3));
  __m256d s = _mm256_fmadd_pd(_mm256_mul_pd(r, r2), p, r);
  return _mm256_xor_pd(s, odd);
}

__attribute__((target("avx2,fma"))) void accumulate_avx2(const sine_term* terms, std::size_t n,
                                                          const double* along, double* acc,
                                                          int count) {
  for (std::size_t h = 0; h < n; ++h) {
    const __m256d amplitude = _mm256_set1_pd(terms[h].amplitude);
    const __m256d number = _mm256_set1_pd(terms[h].number);
    const __m256d start = _mm256_set1_pd(terms[h].start);
    for (int j = 0; j < count; j += 4) {
      // The argument as the straightforward loop forms it: a product, then
      // a sum, each rounded, never fused.
      __m256d x = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(along + j), number), start);
      __m256d sum = _mm256_fmadd_pd(amplitude, sin4(x), _mm256_loadu_pd(acc + j));
      _mm256_storeu_pd(acc + j, sum);
    }
  }
}

}  // namespace

sine_kernel best_sine_kernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return sine_kernel::avx2_fma;
  return sine_kernel::baseline;
}

void accumulate_terms(sine_kernel kernel, const sine_term* terms, std::size_t n,
                      const double* along, double* acc, int count) {
  if (kernel == sine_kernel::avx2_fma)
    accumulate_avx2(terms, n, along, acc, count);
  else
    accumulate_baseline(terms, n, along, acc, count);
}

double fast_sin(double x) {
  double out[2];
  _mm_storeu_pd(out, sin2(_mm_set1_pd(x)));
  return out[0];
}
