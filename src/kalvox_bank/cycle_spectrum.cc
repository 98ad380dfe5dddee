#include "kalvox_bank/cycle_spectrum.h"

#include <cstddef>

cycle_spectrum spectrum_of(const std::vector<double>& points, int cycles) {
  const std::size_t length = points.size(), k = static_cast<std::size_t>(cycles);
  fourier_array<double> x(length);
  for (std::size_t i = 0; i < length; ++i) x[i] = points[i];
  fourier_array<cplx> bins(length / 2 + 1);
  real_to_hermitian(length, x.data(), bins.data());
  cycle_spectrum s;
  const double l = static_cast<double>(length);
  double in = 0, out = 0;
  for (std::size_t j = 1; j < bins.size(); ++j) {
    // Every bin but 0 and L / 2 stands for itself and its mirror image.
    const double power = std::norm(bins[j]) * (2 * j == length ? 1 : 2);
    (j % k == 0 ? in : out) += power;
  }
  for (std::size_t n = 0; n * k < bins.size(); ++n) {
    // The bin at half the rate holds the cosine alone, not split with a mirror.
    const cplx b = bins[n * k];
    s.c.push_back(2 * n * k == length ? b / (2 * l) : b / l);
  }
  s.between = in > 0 ? out / in : 0;
  return s;
}
