// SPDX-License-Identifier: GPL-2.0-or-later
// The 6-byte real both ways: every six bytes decode exactly and encode back
// to themselves (zero to six 0 bytes); every double encodes to the nearest
// 40-bit value or raises 205.
#include <cmath>
#include <cstring>

#include "config/real48.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri;
  if (size >= 6) {
    Real48Bytes b{};
    std::memcpy(b.data(), data, 6);
    Real v = decode_real48(b);
    Real48Bytes back = encode_real48(v);
    if (b[0] == 0) {
      fuzz::require(v == Real(0) && back == Real48Bytes{});
    } else {
      fuzz::require(back == b);
    }
  }
  if (size >= 14) {
    double d;
    std::memcpy(&d, data + 6, sizeof d);
    if (!std::isfinite(d)) return 0;
    try {
      Real48Bytes b = encode_real48(Real(d));
      long double back = decode_real48(b).value();
      if (back != 0.0L) {
        // Within half a unit of the 40th significant bit.
        long double err = std::fabs(back - static_cast<long double>(d));
        int e;
        std::frexp(static_cast<long double>(d), &e);
        fuzz::require(err <= std::ldexp(1.0L, e - 41));
      } else {
        fuzz::require(std::fabs(d) < 0x1p-128);
      }
    } catch (const RunError& err) {
      fuzz::require(err.code == 205 && std::fabs(d) > 1.7e38);
    }
  }
  return 0;
}
