// The fast sine against the standard library's, kernel by kernel: within
// the error it is proven to keep, with a margin that shows the proof is not
// vacuous; and the kernels' sums point by point.
#include "synth/fast_sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace fast_sine_test {

const sine_kernel all_kernels[] = {sine_kernel::baseline, sine_kernel::avx2_fma,
                                   sine_kernel::avx512};

const char* name_of(sine_kernel k) {
  switch (k) {
    case sine_kernel::baseline:
      return "baseline";
    case sine_kernel::avx2_fma:
      return "avx2";
    case sine_kernel::avx512:
      return "avx512";
  }
  return "?";
}

// Arguments where a sine is hardest: near whole multiples of pi/2 (the
// reduction's edges and the polynomial's end), tiny ones, and the largest.
std::vector<double> hard_arguments() {
  std::vector<double> xs = {0.0, -0.0, 1e-300, 1e-8, 0.5, 1.0, fast_sine_limit, -fast_sine_limit};
  const double pi = 3.141592653589793;
  for (double k : {1.0, 2.0, 3.0, 17.0, 1001.0, 65535.0, 1333333.0}) {
    for (double half : {0.0, 0.5}) {
      double x = (k + half) * pi;
      if (x > fast_sine_limit) continue;
      for (int step = -3; step <= 3; ++step) {
        double y = x;
        for (int s = 0; s < std::abs(step); ++s) y = std::nextafter(y, step < 0 ? 0 : 1e300);
        xs.push_back(y);
        xs.push_back(-y);
      }
    }
  }
  std::mt19937_64 random(7);
  for (double range : {1.0, 10.0, 1e3, 1e5, fast_sine_limit}) {
    std::uniform_real_distribution<double> d(-range, range);
    for (int k = 0; k < 20000; ++k) xs.push_back(d(random));
  }
  return xs;
}

TEST(FastSine, StaysWithinItsProvenError) {
  const std::vector<double> xs = hard_arguments();
  for (sine_kernel kernel : all_kernels) {
    if (!kernel_available(kernel)) continue;
    SCOPED_TRACE(name_of(kernel));
    double worst_ratio = 0;
    for (double x : xs) {
      // The standard library's sine is itself within a few units of the
      // last place; the proven bound leaves room for that too.
      double error = std::fabs(fast_sin(kernel, x) - std::sin(x));
      double bound = fast_sine_error(std::fabs(x));
      ASSERT_LE(error, bound) << "x = " << x;
      worst_ratio = std::max(worst_ratio, error / bound);
    }
    // Not so loose as to say nothing.
    EXPECT_GT(worst_ratio, 1e-3);
  }
}

TEST(FastSine, KernelsAddEveryTermInOrder) {
  // Twelve harmonics with all kinds of amplitudes and starts, over a length
  // that leaves every kernel a partial last group.
  std::vector<sine_term> terms;
  for (int h = 1; h <= 12; ++h)
    terms.push_back({std::pow(10.0, -h / 7.0), static_cast<double>(h * h), 0.3 * h});
  const int length = 101;
  const double step = 0.0627;
  std::vector<double> expected(length);
  for (int i = 0; i < length; ++i) {
    double along = i * step, sum = 0;
    for (const sine_term& t : terms) sum += t.amplitude * std::sin(along * t.number + t.start);
    expected[static_cast<std::size_t>(i)] = sum;
  }
  for (sine_kernel kernel : all_kernels) {
    if (!kernel_available(kernel)) continue;
    SCOPED_TRACE(name_of(kernel));
    std::vector<double> data(length + 1, 99.0);
    fast_points(kernel, terms.data(), terms.size(), step, data.data(), length);
    for (int i = 0; i < length; ++i)
      EXPECT_NEAR(data[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-10)
          << i;
    EXPECT_EQ(data[length], 99.0) << "wrote past the sample";
  }
}

TEST(FastSine, BaselineRunsEverywhereAndTheBestIsAvailable) {
  EXPECT_TRUE(kernel_available(sine_kernel::baseline));
  EXPECT_TRUE(kernel_available(best_sine_kernel()));
}

}  // namespace fast_sine_test
