// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/real48.h"

#include <cmath>

#include "base/run_error.h"

namespace hri {

// Converts between Real and the 6-byte real through a 40-bit significand whose leading 1 is not
// stored: decoding puts it back, encoding masks it off and the sign takes its bit.
Real decode_real48(const std::uint8_t* bytes) {
  const int e = bytes[0];
  if (e == 0) return Real(0);
  std::uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | bytes[i];
  f &= (std::uint64_t{1} << 39) - 1;
  const bool negative = (bytes[5] & 0x80) != 0;
  // (2^39 + f) * 2^(e - 168): at most 40 significant bits, exact.
  long double v = std::ldexp(static_cast<long double>((std::uint64_t{1} << 39) | f), e - 168);
  return Real(negative ? -v : v);
}

Real decode_real48(const Real48Bytes& bytes) { return decode_real48(bytes.data()); }

Real48Bytes encode_real48(Real value) {
  Real48Bytes out{};
  const long double v = value.value();
  if (std::isnan(v)) raise_run_error(207);
  if (std::isinf(v)) raise_run_error(205);
  if (v == 0) return out;

  const bool negative = std::signbit(v);
  int exp = 0;
  // |v| = fr * 2^exp, fr in [0.5, 1): the leading 1 is bit 40 of fr * 2^41.
  const long double fr = std::frexp(std::fabs(v), &exp);
  const auto bits41 = static_cast<std::uint64_t>(std::ldexp(fr, 41));  // in [2^40, 2^41)
  std::uint64_t sig = bits41 >> 1;                                     // 40 bits, leading 1
  int k = exp - 1;                                                     // |v| = 1.xxx * 2^k
  // The 41st bit decides the rounding. If the other 40 were all 1, adding one gives 2^40, a bit
  // too long, so it is halved and the exponent raised.
  if (bits41 & 1) {
    ++sig;
    if (sig == (std::uint64_t{1} << 40)) {
      sig >>= 1;
      ++k;
    }
  }
  // Taken after rounding, as a carry can raise k. For 1.0, k is 0 and e is 129; k from -128 to 126
  // fits.
  const int e = k + 129;
  if (e <= 0) return out;
  if (e > 255) raise_run_error(205);

  out[0] = static_cast<std::uint8_t>(e);
  const std::uint64_t f = sig & ((std::uint64_t{1} << 39) - 1);
  for (int i = 1; i <= 5; ++i) out[i] = static_cast<std::uint8_t>(f >> (8 * (i - 1)));
  if (negative) out[5] |= 0x80;
  return out;
}

Real round_to_real48(Real value) { return decode_real48(encode_real48(value)); }

}  // namespace hri
