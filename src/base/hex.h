// SPDX-License-Identifier: GPL-2.0-or-later
// Hexadecimal digits of small numbers, as the trace and the tools write them.
#pragma once

#include <cstdint>
#include <string>

namespace hri {

// value in exactly digits lower-case (upper-case with upper) hexadecimal
// digits, the lowest digits kept, written at out; returns the end.  For text
// made a line at a time without a string of its own (the port trace).
inline char* put_hex_digits(char* out, std::uint32_t value, int digits, bool upper = false) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = set[value & 0xF];
    value >>= 4;
  }
  return out + digits;
}

// The same digits as a string.
std::string hex_digits(std::uint32_t value, int digits, bool upper = false);

// "0x" and value in lower-case hexadecimal, in at least min_digits digits
// (more when it needs more): hex_text(0x41, 2) is "0x41", hex_text(0x378, 3)
// "0x378", hex_text(0x1234, 3) "0x1234".
std::string hex_text(std::uint32_t value, int min_digits);

}  // namespace hri
