// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/trace_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/hex.h"

namespace hri::trace {

namespace {

// micros as "<seconds>.<6 digits>" at out; returns the end.
char* put_micros(char* out, std::int64_t micros) {
  // Needs 24 writable bytes at out and micros not negative, as a negative remainder would not give
  // digits below.
  out = std::to_chars(out, out + 24, micros / 1'000'000).ptr;
  *out++ = '.';
  std::int64_t fraction = micros % 1'000'000;
  // Filled from the right so that leading zeros stay: micros 12000345 gives "12", the point, then
  // fraction 345 as "000345".
  for (int i = 5; i >= 0; --i, fraction /= 10) out[i] = static_cast<char>('0' + fraction % 10);
  return out + 6;
}

bool hex_field(const char*& p, const char* end, int digits, unsigned& value) {
  // The length is checked before any byte is read. The prefix is matched by hand because
  // from_chars does not accept "0x" in base 16.
  if (end - p < digits + 2 || p[0] != '0' || p[1] != 'x') return false;
  p += 2;
  const auto [ptr, ec] = std::from_chars(p, p + digits, value, 16);
  // A digit run that stops short, such as "37 " for three digits, is refused. Capital digits pass,
  // though append_line's form is lower case.
  if (ec != std::errc() || ptr != p + digits) return false;
  p += digits;
  return true;
}

}  // namespace

void append_line(std::string& out, const Access& a) {
  // The longest line with a three-digit address takes 33 characters: 17 for the time, 7 for " out
  // 0x", 3, 3, 2 and the newline.
  char buf[kLongestLine];
  char* p = put_micros(buf, a.micros);
  p = a.is_out ? std::copy_n(" out 0x", 7, p) : std::copy_n(" in 0x", 6, p);
  p = put_hex_digits(p, a.address, 3);
  p = std::copy_n(" 0x", 3, p);
  p = put_hex_digits(p, a.value, 2);
  *p++ = '\n';
  out.append(buf, static_cast<std::size_t>(p - buf));
}

bool parse_line(const char* text, std::size_t size, Access& access) {
  const char* p = text;
  const char* end = text + size;
  const char* dot = static_cast<const char*>(std::memchr(p, '.', size));
  // Six digits must fit after the point. The test of the first character keeps out a minus sign,
  // which from_chars would take for a signed type.
  if (dot == nullptr || dot == p || end - dot < 7 || *p < '0' || *p > '9') return false;
  std::int64_t seconds = 0;
  auto r = std::from_chars(p, dot, seconds);
  if (r.ec != std::errc() || r.ptr != dot || seconds > kLongestRun) return false;
  std::int64_t fraction = 0;
  r = std::from_chars(dot + 1, dot + 7, fraction);
  // "-12345" fills six places and parses as a number, hence the separate look at the sign.
  if (r.ec != std::errc() || r.ptr != dot + 7 || dot[1] == '-' || dot[1] == '+') return false;
  // access is filled in as parsing goes on, so after a false return its contents may be partly
  // changed.
  access.micros = seconds * 1'000'000 + fraction;
  p = dot + 7;
  if (end - p >= 4 && std::memcmp(p, " in ", 4) == 0) {
    access.is_out = false;
    p += 4;
  } else if (end - p >= 5 && std::memcmp(p, " out ", 5) == 0) {
    access.is_out = true;
    p += 5;
  } else {
    return false;
  }
  unsigned address = 0;
  unsigned value = 0;
  if (!hex_field(p, end, 3, address) || p == end || *p++ != ' ') return false;
  // Nothing may follow the value, not even a space or '\r'.
  if (!hex_field(p, end, 2, value) || p != end) return false;
  access.address = static_cast<std::uint16_t>(address);
  access.value = static_cast<std::uint8_t>(value);
  return true;
}

std::string format_micros(std::int64_t micros) {
  char buf[32];
  return std::string(buf, put_micros(buf, micros));
}

}  // namespace hri::trace
