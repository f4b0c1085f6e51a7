// SPDX-License-Identifier: GPL-2.0-or-later
// The numbers of hri-dta's command lines, checked by hand (no regular
// expressions: a number of any length is read in one pass) and converted
// by strtold and std::from_chars.
#pragma once

#include <cstdint>
#include <string>

#include "base/real.h"
#include "config/real48.h"

namespace hri::dta {

// "%.12Lg": the value as show and decode print it.
std::string format_value(Real v);

// A decimal number as the 6-byte real holds it: optional sign, digits
// with an optional point and fraction, an optional exponent; nothing else
// (no hexadecimal, no infinity, no decimal comma, in any locale).  It is
// rounded from the text itself to the real's 40 significant bits, halves
// away from zero.  what names the option in messages.  A malformed number
// or one beyond the largest magnitude is a UsageError; one too small for
// the 6-byte real (however small: also one below the range of long double)
// becomes 0 with a warning on stderr.
Real48Bytes parse_real48(const std::string& what, const std::string& text);

// The same, as the value the station file will hold.
Real stored_real(const std::string& what, const std::string& text);

// A whole number of -32768..32767.
std::int16_t parse_int16(const std::string& what, const std::string& text);

}  // namespace hri::dta
