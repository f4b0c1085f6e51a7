// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/hex.h"

namespace hri {

// Formats unsigned values as hexadecimal text, hex_text choosing the width that hex_digits fills.
std::string hex_digits(std::uint32_t value, int digits, bool upper) {
  std::string s(static_cast<std::size_t>(digits), '0');
  put_hex_digits(s.data(), value, digits, upper);
  return s;
}

std::string hex_text(std::uint32_t value, int min_digits) {
  // 0x1234 stops at 4; the limit of 8 keeps the shift below 32 bits.
  int digits = 1;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  return "0x" + hex_digits(value, digits > min_digits ? digits : min_digits);
}

}  // namespace hri
