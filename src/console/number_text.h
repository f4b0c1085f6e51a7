// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers as the programs write and read them: the fixed-point and integer
// texts of the console's writes, and the typed forms of its number input.
// Pure text, no screen: the console's writes and reads are made of these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/real.h"

namespace hri {

// Fixed-point text of x with d decimals, rounded half away from zero,
// right-aligned in w and widened when longer; a negative value keeps its
// sign when it rounds to zero ("-0.0"); no point when d = 0.
std::string format_real(Real x, int width, int decimals);
// Decimal text of v right-aligned in width, never cut.
std::string format_int(long v, int width);

// An integer in its typed form: optional sign, then decimal digits or "$"
// and hexadecimal digits.  Decimal values must fit 32 bits signed; a
// hexadecimal value is a 32-bit pattern ($FFFFFFFF is -1).  Anything else
// raises run-time error 106.
std::int32_t parse_typed_integer(std::string_view text);
// A real in its typed form: optional sign, digits, optionally a point and
// fraction digits, optionally "E" or "e", an optional sign and exponent
// digits (below 64 in size); anything else raises 106.  Beyond the real's
// largest magnitude: 205.
Real parse_typed_real(std::string_view text);

}  // namespace hri
