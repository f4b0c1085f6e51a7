// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/charset.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/screen.h"

namespace hri {

namespace {

// Columns a character takes on a UTF-8 terminal, from the C library's
// table: the process's own locale when that is UTF-8 (as it is when the
// terminal is), else a UTF-8 locale made for the purpose.
int utf8_width(char32_t ch) {
  // wcwidth() answers for the calling thread's current LC_CTYPE, so its result is used directly
  // only when that codeset is UTF-8.
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0)
    return ::wcwidth(static_cast<wchar_t>(ch));
  // Made once, on the first call that needs it, and kept for the life of the process.
  static const locale_t utf8 = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr))
      l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  // With no UTF-8 locale to ask, characters below U+0300, where the combining marks begin, count
  // as one column; the rest give -1, which encode() turns into '?'.
  if (utf8 == static_cast<locale_t>(nullptr)) return ch < 0x300 ? 1 : -1;
  // uselocale() switches this thread only; the previous locale must be put back before returning.
  const locale_t previous = ::uselocale(utf8);
  const int width = ::wcwidth(static_cast<wchar_t>(ch));
  ::uselocale(previous);
  return width;
}

bool is_control(char32_t ch) { return ch < 0x20 || (ch >= 0x7f && ch < 0xa0); }

}  // namespace

char ascii_stand_in(char32_t ch) {
  if (ch < 0x80) return is_control(ch) ? '?' : static_cast<char>(ch);
  if (ch == 0xa0) return ' ';
  // U+00C0..U+00FF without their marks.
  static constexpr char kLatin1Letters[] =
      "AAAAAAACEEEEIIII"
      "DNOOOOOxOUUUUYTs"
      "aaaaaaaceeeeiiii"
      "dnooooo/ouuuuyty";
  // Four rows of 16 from U+00C0: Ö is 0xD6 - 0xC0 = 22, the seventh character of the second row,
  // 'O'.
  if (ch >= 0xc0 && ch <= 0xff) return kLatin1Letters[ch - 0xc0];
  return '?';
}

Charset Charset::utf8() { return Charset(Kind::kUtf8); }
Charset Charset::ascii() { return Charset(Kind::kAscii); }

Charset Charset::eight_bit(const std::array<char32_t, 128>& upper_half) {
  Charset c(Kind::kEightBit);
  c.upper_ = upper_half;
  return c;
}

Charset Charset::from_locale() {
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return utf8();
  // A multibyte set other than UTF-8 does not fit a table of single bytes.
  if (MB_CUR_MAX != 1) return ascii();
  std::array<char32_t, 128> upper{};
  for (int b = 0x80; b <= 0xff; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t wc = 0;
    // A fresh state for each byte, so that a failed conversion cannot affect the next; bytes that
    // fail keep 0, no character.
    std::mbstate_t state{};
    if (std::mbrtowc(&wc, &byte, 1, &state) == 1)
      upper[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(wc);
  }
  // The letters of the screens must all be there.
  for (char32_t letter : {U'ä', U'ö', U'Ä', U'Ö'})
    if (std::find(upper.begin(), upper.end(), letter) == upper.end()) return ascii();
  return eight_bit(upper);
}

std::string Charset::encode(char32_t ch) const {
  // Comes first so that no control character reaches the terminal. It also turns away 0, which
  // would otherwise match an empty slot of upper_ below.
  if (is_control(ch)) return "?";
  if (ch < 0x80) return std::string(1, static_cast<char>(ch));
  switch (kind_) {
    case Kind::kUtf8:
      return utf8_width(ch) == 1 ? encode_utf8(ch) : "?";
    case Kind::kEightBit: {
      // The position found is the byte less 0x80: in ISO-8859-1 ä is at 0x64 and goes out as 0xE4.
      const auto it = std::find(upper_.begin(), upper_.end(), ch);
      if (it != upper_.end())
        return std::string(1, static_cast<char>(0x80 + (it - upper_.begin())));
      return std::string(1, ascii_stand_in(ch));
    }
    case Kind::kAscii:
      break;
  }
  return std::string(1, ascii_stand_in(ch));
}

std::optional<char32_t> Charset::decode_byte(unsigned char b) const {
  if (b < 0x80) return b;
  // A byte beyond ASCII means nothing alone in the other kinds; KeyDecoder gathers those as UTF-8
  // itself.
  if (kind_ != Kind::kEightBit) return std::nullopt;
  const char32_t ch = upper_[b - 0x80];
  if (ch == 0) return std::nullopt;
  return ch;
}

}  // namespace hri
