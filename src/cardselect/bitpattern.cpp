// SPDX-License-Identifier: GPL-2.0-or-later
#include "cardselect/bitpattern.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace hri {

namespace {

// Place values of bits 7 to 1; bit 0 is decided by what is left.
constexpr std::int16_t kPlaceValues[7] = {128, 64, 32, 16, 8, 4, 2};

constexpr std::size_t kMaxPatternLength = 30;
constexpr std::size_t kMaxDigitLength = 2;

std::string cut(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// A whole-numbered real as decimal digits: no point, no leading spaces.
std::string whole_number_text(Real q) {
  long double v = q.value();
  if (v == 0.0L) v = 0.0L;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0Lf", v);
  return buf;
}

}  // namespace

std::string bit_pattern(Real& value) {
  std::string text = " ";
  for (std::int16_t place : kPlaceValues) {
    Real q = int_part(value / Real(place));
    std::string digit = cut(whole_number_text(q), kMaxDigitLength);
    text = cut(text + digit + "  ", kMaxPatternLength);
    value = value - Real(place) * q;
  }
  text = cut(text + (value > Real(0) ? "1" : "0"), kMaxPatternLength);
  return text;
}

}  // namespace hri
