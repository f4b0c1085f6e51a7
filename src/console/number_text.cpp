// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/run_error.h"
#include "console/errors.h"

namespace hri {

namespace {

// Turns numbers into padded text and typed text back into numbers, keeping no state between calls.
// A real is written by expanding its magnitude exactly, rounding on the decimal digits, and only
// then adding sign, point and padding. The integer parser builds its value while it checks the
// form; the real parser checks the whole form first and leaves the conversion to from_chars. Both
// parsers report bad text by raising a run-time error, so they return only with a usable value.
std::string pad_left(std::string s, int width) {
  if (width > 0 && s.size() < static_cast<std::size_t>(width))
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// The exact decimal expansion of |v| (a finite long double), with at least
// `decimals` digits after the point: every binary fraction has a finite one.
// (to_chars is independent of the locale, unlike printf.)
std::string exact_decimal(long double v, int decimals) {
  int frac_digits = decimals;
  if (v != 0.0L) {
    // Counts the binary places after the point down to the lowest mantissa bit; a fraction of n
    // binary places needs at most n decimal ones. With a 64-bit mantissa, 0.5 gives 63 + 1 = 64.
    // Large values give zero or less and keep the requested count.
    int bits = std::numeric_limits<long double>::digits - 1 - std::ilogb(v);
    if (bits > frac_digits) frac_digits = bits;
  }
  std::vector<char> buf(128 + static_cast<std::size_t>(frac_digits));
  for (;;) {
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                                   frac_digits);
    if (ec == std::errc()) return std::string(buf.data(), end);
    // to_chars fails when the text does not fit, as a very large integer part may cause; try again
    // with twice the room.
    buf.resize(buf.size() * 2);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string format_real(Real x, int width, int decimals) {
  long double v = x.value();
  if (decimals < 0) decimals = 0;
  if (decimals > 100) decimals = 100;
  // Infinities and NaN have no digits to round, so they take printf's text and skip the rest.
  if (!std::isfinite(v)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%Lf", v);
    return pad_left(buf, width);
  }
  // The sign is taken before rounding, so -0.04 with one decimal becomes "-0.0". A negative zero
  // is not below 0 and gets no sign.
  const bool negative = v < 0.0L;
  long double mag = std::fabs(v);
  std::string digits;  // without the point
  std::size_t int_len;
  if (mag < std::pow(10.0L, -(decimals + 1))) {
    // Below half a unit of the last place whatever the rounding: zero.
    digits.assign(static_cast<std::size_t>(decimals) + 1, '0');
    int_len = 1;
  } else {
    std::string exact = exact_decimal(mag, decimals);
    std::size_t point = exact.find('.');
    // Without a fraction the expansion has no point, and all of it is the integer part.
    if (point == std::string::npos) point = exact.size();
    int_len = point;
    digits = exact.substr(0, point);
    std::string frac = point < exact.size() ? exact.substr(point + 1) : std::string();
    // At least one digit past the kept ones must exist, since the rounding test below reads it.
    frac.resize(std::max(frac.size(), static_cast<std::size_t>(decimals) + 1), '0');
    digits += frac.substr(0, static_cast<std::size_t>(decimals));
    // Exact digits: the first dropped one decides, a half goes away from zero.
    if (frac[static_cast<std::size_t>(decimals)] >= '5') {
      // Carries the round-up leftwards through nines. 9.96875 with one decimal keeps "99" and
      // drops a 6: both nines become 0, a 1 goes in front, and int_len grows to 2, giving "10.0".
      std::size_t k = digits.size();
      while (k > 0) {
        --k;
        if (digits[k] == '9') {
          digits[k] = '0';
        } else {
          ++digits[k];
          break;
        }
        if (k == 0) {
          digits.insert(0, 1, '1');
          ++int_len;
        }
      }
    }
  }
  std::string s = negative ? "-" : "";
  s += digits.substr(0, int_len);
  if (decimals > 0) {
    s += '.';
    s += digits.substr(int_len);
  }
  return pad_left(std::move(s), width);
}

std::string format_int(long v, int width) { return pad_left(std::to_string(v), width); }

std::int32_t parse_typed_integer(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::uint64_t mag = 0;
  if (i < t.size() && t[i] == '$') {
    ++i;
    if (i == t.size()) raise_run_error(106);
    for (; i < t.size(); ++i) {
      int h = hex_value(t[i]);
      if (h < 0) raise_run_error(106);
      mag = mag * 16 + static_cast<unsigned>(h);
      // Checked after each digit, so mag stays far below the 64-bit limit however long the text
      // is.
      if (mag > 0xFFFFFFFFull) raise_run_error(106);
    }
    auto pattern = static_cast<std::uint32_t>(mag);
    // Negates modulo 2^32: "-$1" becomes $FFFFFFFF, which is -1, and "-$FFFFFFFF" becomes 1.
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  if (i == t.size()) raise_run_error(106);
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) raise_run_error(106);
    mag = mag * 10 + static_cast<unsigned>(t[i] - '0');
    // The bound is one above the largest positive value, so that -2147483648 can pass; the test
    // after the loop refuses that magnitude without a minus.
    if (mag > 0x80000000ull) raise_run_error(106);
  }
  if (!negative && mag > 0x7FFFFFFFull) raise_run_error(106);
  // Widened to 64 bits before negating, because 2147483648 does not fit in 32 bits signed.
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(mag))
                  : static_cast<std::int32_t>(mag);
}

Real parse_typed_real(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Moves i past a run of digits and gives its length; 0 means that required digits are missing.
  auto digits = [&] {
    std::size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    return i - start;
  };
  if (digits() == 0) raise_run_error(106);
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (digits() == 0) raise_run_error(106);
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t start = i;
    if (digits() == 0) raise_run_error(106);
    int exponent = 0;
    // Leading zeros are harmless, "007" being 7, and stopping at 64 keeps a long exponent from
    // overflowing the int.
    for (std::size_t k = start; k < i; ++k) {
      exponent = exponent * 10 + (t[k] - '0');
      if (exponent >= 64) raise_run_error(106);
    }
  }
  if (i != t.size()) raise_run_error(106);
  // The form is checked: from_chars gives the nearest long double, whatever
  // the locale's decimal point.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  long double v = 0.0L;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) raise_run_error(205);
  if (ec != std::errc() || end != t.data() + t.size()) raise_run_error(106);
  return checked(v);
}

}  // namespace hri
