// SPDX-License-Identifier: GPL-2.0-or-later
// The 6-byte real of the station files: exponent byte (bias 129, 0 means
// zero), 39 fraction bits little-endian in bytes 1..5, sign in bit 7 of
// byte 5.
#pragma once

#include <array>
#include <cstdint>

#include "base/real.h"

namespace hri {

using Real48Bytes = std::array<std::uint8_t, 6>;

// Exact.  An exponent byte of 0 gives 0 whatever the other bytes hold.
Real decode_real48(const Real48Bytes& bytes);
Real decode_real48(const std::uint8_t* bytes);
// Rounded to 40 significant bits: when the first bit below them is 1 one
// unit of the last place is added (halves go away from zero), with carry
// into the exponent.  A result whose biased exponent would be 0 or less
// gives six 0 bytes; beyond the largest magnitude raises 205 (an infinity
// too); a NaN raises 207.
Real48Bytes encode_real48(Real value);

// The value as the 6-byte real holds it: decode(encode(x)).
Real round_to_real48(Real value);

}  // namespace hri
