// A described sample is made again at a few points of a long cycle alone,
// several of them at once: each must be the point the whole cycle's
// transform gives, on both sides of the cycle's seam, past the harmonics
// where the turning is set right again, and whatever the number of points
// asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kalvox_bank/cycle_points.h"
#include "support/case_names.h"

namespace cycle_points_test {

struct spot_case {
  const char* what;
  double period;
  std::vector<std::size_t> spots;
};

class SpotsOfACycle : public ::testing::TestWithParam<spot_case> {};

TEST_P(SpotsOfACycle, AreThePointsOfTheWholeCycle) {
  const spot_case& c = GetParam();
  const std::int64_t count = static_cast<std::int64_t>(std::ceil(c.period)) + 2;
  // A saw's harmonics with spread phases, every one up to half the period.
  std::vector<cplx> z(static_cast<std::size_t>(c.period / 2) + 1);
  double sum = 0;
  for (std::size_t n = 1; n < z.size(); ++n) {
    z[n] = std::polar(8000.0 / static_cast<double>(n), 0.61803398875 * static_cast<double>(n * n));
    sum += std::abs(z[n]);
  }
  const std::vector<double> whole = cycle_points(z, c.period, count);
  const std::vector<double> at = cycle_points_at(z, c.period, c.spots);
  ASSERT_EQ(at.size(), c.spots.size());
  for (std::size_t k = 0; k < c.spots.size(); ++k)
    EXPECT_NEAR(at[k], whole[c.spots[k]], 1e-11 * sum) << "point " << c.spots[k];
}

INSTANTIATE_TEST_SUITE_P(
    Periods, SpotsOfACycle,
    ::testing::Values(
        spot_case{"one point", 20.015625, {0}},
        spot_case{"the two past a fractional seam", 20.015625, {19, 20, 21}},
        spot_case{"eight at once exactly", 301.5, {0, 1, 37, 150, 151, 300, 302, 303}},
        spot_case{"one more than eight", 301.5, {303, 0, 302, 1, 100, 200, 250, 260, 270}},
        // Set right every 64 harmonics.
        spot_case{"thousands of harmonics, a point twice", 5391.3125,
                  {0, 1, 2, 999, 2695, 2696, 4000, 5390, 5391, 5392, 5393, 2695}}),
    kalvox_test::named_by_what());

}  // namespace cycle_points_test
