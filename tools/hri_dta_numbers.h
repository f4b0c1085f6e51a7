// The numbers of hri-dta's command lines, checked by hand (no regular
// expressions: a number of any length is read in one pass) and converted
// by strtold and std::from_chars.
#pragma once

#include <cstdint>
#include <string>

#include "console/real.h"

namespace hri::dta {

// "%.12Lg": the value as show and decode print it.
std::string format_value(Real v);

// A decimal number: optional sign, digits with an optional point and
// fraction, an optional exponent; nothing else (no hexadecimal, no
// infinity, no decimal comma).  what names the option in messages.  A
// malformed number or one beyond the 6-byte real's range is a UsageError.
long double parse_number(const std::string& what, const std::string& text);

// The value as the station file will hold it.  A value too small for the
// 6-byte real (however small: also one below the range of long double)
// becomes 0 with a warning on stderr.
Real stored_real(const std::string& what, const std::string& text);

// A whole number of -32768..32767.
std::int16_t parse_int16(const std::string& what, const std::string& text);

}  // namespace hri::dta
