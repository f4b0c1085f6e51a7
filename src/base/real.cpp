// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/real.h"

#include <cmath>

namespace hri {

// Computes in long double and passes each sum, difference, product and quotient through checked,
// so NaN or an oversized result raises a run-time error. The absolute value and the integer and
// fraction parts skip it, as they can't increase a magnitude.
Real checked(long double v) {
  if (std::isnan(v)) raise_run_error(207);
  if (std::fabs(v) > kRealMax) raise_run_error(205);
  return Real(v);
}

Real operator+(Real a, Real b) { return checked(a.value() + b.value()); }
Real operator-(Real a, Real b) { return checked(a.value() - b.value()); }
Real operator*(Real a, Real b) { return checked(a.value() * b.value()); }

Real operator/(Real a, Real b) {
  // Tested before dividing: 1/0 would give infinity, which checked reports as 205.
  if (b.value() == 0.0L) raise_run_error(a.value() == 0.0L ? 207 : 200);
  return checked(a.value() / b.value());
}

Real abs(Real x) { return Real(std::fabs(x.value())); }

Real int_part(Real x) { return Real(std::trunc(x.value())); }

Real frac_part(Real x) { return Real(x.value() - std::trunc(x.value())); }

std::int32_t round_to_int(Real x) {
  long double r = std::round(x.value());  // halves away from zero
  // -2^31 is refused too, though it would fit the result type.
  if (std::isnan(r) || std::fabs(r) >= 0x1p31L) raise_run_error(207);
  return static_cast<std::int32_t>(r);
}

}  // namespace hri
