/*
 * Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
 */
#include "core/ssround.h"

#include <cmath>

double ssround(double x) {
  double whole = 0;
  double fraction = std::modf(x, &whole);
  if (x > 0) return fraction >= 0.5 ? whole + 1 : whole;
  if (x < 0) return fraction <= -0.5 ? whole - 1 : whole;
  return 0;
}
