// SPDX-License-Identifier: GPL-2.0-or-later
// Checked real arithmetic: the number type of the programs' calculations.
//
// Values are held in long double (a 64-bit significand on x86, wider
// elsewhere), which is at least the precision of the 6-byte real of the
// station files.  Every operation checks its result the way the programs'
// arithmetic always has:
//   - a division by zero raises run-time error 200 (0/0 raises 207),
//   - a result beyond the 6-byte real's largest magnitude raises 205,
//   - rounding to an integer of magnitude 2^31 or more raises 207.
// Errors are raised as RunError and reported by the program entry.
#pragma once

#include <compare>
#include <cstdint>

#include "base/run_error.h"

namespace hri {

// (2 - 2^-39) * 2^126, the largest magnitude of the 6-byte real.
inline constexpr long double kRealMax = (2.0L - 0x1p-39L) * 0x1p126L;

class Real {
 public:
  constexpr Real() = default;
  // Implicit: integers and floating literals convert exactly.
  constexpr Real(long double v) : v_(v) {}  // NOLINT(google-explicit-constructor)
  constexpr Real(double v) : v_(v) {}       // NOLINT
  constexpr Real(int v) : v_(v) {}          // NOLINT
  constexpr Real(long v) : v_(static_cast<long double>(v)) {}                // NOLINT
  constexpr Real(long long v) : v_(static_cast<long double>(v)) {}           // NOLINT
  constexpr Real(unsigned v) : v_(v) {}                                      // NOLINT
  constexpr Real(unsigned long v) : v_(static_cast<long double>(v)) {}       // NOLINT
  constexpr Real(unsigned long long v) : v_(static_cast<long double>(v)) {}  // NOLINT

  constexpr long double value() const { return v_; }

  friend Real operator+(Real a, Real b);
  friend Real operator-(Real a, Real b);
  friend Real operator*(Real a, Real b);
  friend Real operator/(Real a, Real b);
  friend constexpr Real operator-(Real a) { return Real(-a.v_); }
  Real& operator+=(Real b) { return *this = *this + b; }
  Real& operator-=(Real b) { return *this = *this - b; }
  Real& operator*=(Real b) { return *this = *this * b; }
  Real& operator/=(Real b) { return *this = *this / b; }

  friend constexpr bool operator==(Real a, Real b) { return a.v_ == b.v_; }
  friend constexpr auto operator<=>(Real a, Real b) { return a.v_ <=> b.v_; }

 private:
  long double v_ = 0.0L;
};

// Raises 205 when |v| is beyond kRealMax; returns v otherwise.
Real checked(long double v);

Real abs(Real x);
// Integer part, toward zero, as a real.
Real int_part(Real x);
// The value less its integer part.
Real frac_part(Real x);
// Nearest integer, halves away from zero; 207 when its magnitude reaches 2^31.
std::int32_t round_to_int(Real x);

}  // namespace hri
