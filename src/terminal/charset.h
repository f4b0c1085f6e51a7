// SPDX-License-Identifier: GPL-2.0-or-later
// The character set of the terminal, as the locale names it: how a screen
// character goes out, one column each, and how a typed byte comes in.
//   - UTF-8 locales: UTF-8 both ways;
//   - 8-bit locales whose set has the screens' letters (ISO-8859-1, -15):
//     their own bytes both ways;
//   - any other (C, POSIX ...): plain ASCII out (ä as a, Ö as O, any other
//     character as a one-column stand-in); typed bytes beyond ASCII are
//     taken as UTF-8, as most terminals send them.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace hri {

class Charset {
 public:
  enum class Kind { kUtf8, kEightBit, kAscii };

  static Charset utf8();
  static Charset ascii();
  // An 8-bit set: the code point of each byte 0x80..0xFF (0: no character).
  static Charset eight_bit(const std::array<char32_t, 128>& upper_half);
  // The set of LC_CTYPE as the process has it now.
  static Charset from_locale();

  Kind kind() const { return kind_; }

  // A screen character as the bytes that show it in one column: control
  // characters and characters that take no or two columns become '?'.
  std::string encode(char32_t ch) const;
  // A typed byte of an 8-bit set as its character (empty: none).
  std::optional<char32_t> decode_byte(unsigned char b) const;

 private:
  explicit Charset(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::array<char32_t, 128> upper_{};
};

// A one-column ASCII stand-in for a character: letters without their marks
// (ä -> a, Ö -> O), anything else '?'.
char ascii_stand_in(char32_t ch);

}  // namespace hri
