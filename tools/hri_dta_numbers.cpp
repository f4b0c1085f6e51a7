// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_numbers.h"

#include <cctype>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "base/failure.h"
#include "base/run_error.h"

namespace hri::dta {

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The form of a decimal number; tells whether a digit before the exponent
// is not 0 (so that a value read as 0 can be told from a real 0).
bool decimal_form(const std::string& s, bool& nonzero) {
  std::size_t i = 0;
  nonzero = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i, ++digits) nonzero |= s[i] != '0';
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits) nonzero |= s[i] != '0';
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == s.size();
}

}  // namespace

std::string format_value(Real v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12Lg", v.value());
  return buf;
}

Real48Bytes parse_real48(const std::string& what, const std::string& text) {
  bool nonzero = false;
  if (!decimal_form(text, nonzero))
    throw UsageError{what + ": '" + text + "' is not a number (write it like 12, -3.7 or 1.5e2)"};
  // Read toward zero, the long double holds the number's leading 64 bits
  // exactly, so the 41st bit, which the 6-byte real's rounding looks at, is
  // the number's own.  (Read to the nearest, a number just below a half
  // could become that half and be rounded up.)  Too large a number gives
  // the largest long double, refused by the encoding.
  const int rounding = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  const long double v = std::strtold(text.c_str(), nullptr);
  std::fesetround(rounding);
  Real48Bytes bytes;
  try {
    bytes = encode_real48(Real(v));
  } catch (const RunError&) {
    throw UsageError{what + ": " + text + " is too large for a 6-byte real (largest about 1.7e38)"};
  }
  if (nonzero && bytes[0] == 0)
    std::fprintf(stderr,
                 "hri-dta: warning: %s: %s is below the smallest 6-byte real and is stored as 0\n",
                 what.c_str(), text.c_str());
  return bytes;
}

Real stored_real(const std::string& what, const std::string& text) {
  return decode_real48(parse_real48(what, text));
}

std::int16_t parse_int16(const std::string& what, const std::string& text) {
  const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  bool whole = text.size() > sign;
  for (std::size_t i = sign; i < text.size(); ++i) whole = whole && is_digit(text[i]);
  if (!whole) throw UsageError{what + ": '" + text + "' is not a whole number"};
  // from_chars takes a minus sign but no plus sign.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  long long v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  if (error != std::errc() || end != last || v < -32768 || v > 32767)
    throw UsageError{what + ": " + text + " is outside -32768..32767"};
  return static_cast<std::int16_t>(v);
}

}  // namespace hri::dta
