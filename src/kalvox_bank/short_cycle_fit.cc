#include "kalvox_bank/short_cycle_fit.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr std::size_t longest = 256;
// Keeps a harmonic the points cannot see (a sine on half the point rate)
// at zero, as the full fit's own ridge does.
constexpr double ridge = 1e-9;

}  // namespace

bool short_cycle_fit::takes(std::size_t points) { return points <= longest; }

short_cycle_fit::short_cycle_fit(const std::vector<int>& numbers, double period, std::size_t points)
    : numbers_(numbers), points_(points) {
  const std::size_t k = 2 * numbers.size();
  basis_.resize(points * k);
  for (std::size_t i = 0; i < points; ++i)
    for (std::size_t h = 0; h < numbers.size(); ++h) {
      // The angle reduced to whole turns first, as the chirps are.
      const double turns = std::fmod(static_cast<double>(i) * numbers[h], period) / period;
      basis_[i * k + 2 * h] = std::cos(2 * pi * turns);
      basis_[i * k + 2 * h + 1] = std::sin(2 * pi * turns);
    }
  // Normal equations, then their Cholesky factor in place (lower triangle).
  factor_.assign(k * k, 0);
  for (std::size_t r = 0; r < k; ++r)
    for (std::size_t c = 0; c <= r; ++c) {
      double s = 0;
      for (std::size_t i = 0; i < points; ++i) s += basis_[i * k + r] * basis_[i * k + c];
      factor_[r * k + c] = s + (r == c ? ridge * static_cast<double>(points) : 0);
    }
  for (std::size_t j = 0; j < k; ++j) {
    double d = factor_[j * k + j];
    for (std::size_t m = 0; m < j; ++m) d -= factor_[j * k + m] * factor_[j * k + m];
    d = std::sqrt(d > 0 ? d : ridge);
    factor_[j * k + j] = d;
    for (std::size_t r = j + 1; r < k; ++r) {
      double s = factor_[r * k + j];
      for (std::size_t m = 0; m < j; ++m) s -= factor_[r * k + m] * factor_[j * k + m];
      factor_[r * k + j] = s / d;
    }
  }
}

std::vector<cplx> short_cycle_fit::operator()(const std::vector<double>& targets,
                                              std::size_t size) const {
  const std::size_t k = 2 * numbers_.size();
  std::vector<double> x(k, 0);
  for (std::size_t r = 0; r < k; ++r)
    for (std::size_t i = 0; i < points_; ++i) x[r] += basis_[i * k + r] * targets[i];
  for (std::size_t r = 0; r < k; ++r) {
    for (std::size_t m = 0; m < r; ++m) x[r] -= factor_[r * k + m] * x[m];
    x[r] /= factor_[r * k + r];
  }
  for (std::size_t r = k; r-- > 0;) {
    for (std::size_t m = r + 1; m < k; ++m) x[r] -= factor_[m * k + r] * x[m];
    x[r] /= factor_[r * k + r];
  }
  // a cos + b sin = 2 Re(C e^(i theta)) with C = (a - i b) / 2.
  std::vector<cplx> c(size);
  for (std::size_t h = 0; h < numbers_.size(); ++h)
    if (static_cast<std::size_t>(numbers_[h]) < size)
      c[static_cast<std::size_t>(numbers_[h])] = cplx(x[2 * h], -x[2 * h + 1]) / 2.0;
  return c;
}
