// The 6-byte real of the station files: exponent byte (bias 129, 0 means
// zero), 39 fraction bits little-endian in bytes 1..5, sign in bit 7 of
// byte 5.
#pragma once

#include <array>
#include <cstdint>

#include "console/real.h"

namespace hri {

using Real48Bytes = std::array<std::uint8_t, 6>;

// Exact.
Real decode_real48(const Real48Bytes& bytes);
Real decode_real48(const std::uint8_t* bytes);
// Rounded to 40 significant bits, halves away from zero, with carry; a
// magnitude below 2^-128 gives zero; beyond the largest raises 205.
Real48Bytes encode_real48(Real value);

}  // namespace hri
