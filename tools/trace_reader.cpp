#include "trace_reader.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace hri::trace {

namespace {

// Longer than any trace line: such a line is malformed, whatever follows.
constexpr std::size_t kLongestLine = 64;

bool hex_field(const char*& p, const char* end, int digits, unsigned& value) {
  if (end - p < digits + 2 || p[0] != '0' || p[1] != 'x') return false;
  p += 2;
  const auto [ptr, ec] = std::from_chars(p, p + digits, value, 16);
  if (ec != std::errc() || ptr != p + digits) return false;
  p += digits;
  return true;
}

}  // namespace

bool parse_line(const char* text, std::size_t size, Access& access) {
  const char* p = text;
  const char* end = text + size;
  const char* dot = static_cast<const char*>(std::memchr(p, '.', size));
  if (dot == nullptr || dot == p || end - dot < 7 || *p < '0' || *p > '9') return false;
  std::int64_t seconds = 0;
  auto r = std::from_chars(p, dot, seconds);
  if (r.ec != std::errc() || r.ptr != dot || seconds > kLongestRun) return false;
  std::int64_t fraction = 0;
  r = std::from_chars(dot + 1, dot + 7, fraction);
  if (r.ec != std::errc() || r.ptr != dot + 7 || dot[1] == '-' || dot[1] == '+') return false;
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
  if (!hex_field(p, end, 2, value) || p != end) return false;
  access.address = static_cast<std::uint16_t>(address);
  access.value = static_cast<std::uint8_t>(value);
  return true;
}

bool Reader::next(Access& access) {
  char buf[kLongestLine + 2];
  std::size_t size = 0;
  bool too_long = false;
  int c = 0;
  while ((c = getc_unlocked(in_)) != EOF && c != '\n') {
    if (size < kLongestLine)
      buf[size++] = static_cast<char>(c);
    else
      too_long = true;
  }
  if (c == EOF) {
    if (std::ferror(in_)) throw TraceError("cannot read " + name_ + ": " + std::strerror(errno));
    if (size == 0 && !too_long) return false;
  }
  ++line_;
  if (too_long || !parse_line(buf, size, access))
    throw TraceError(place() +
                     ": not a trace line (\"<seconds>.<6 digits> <in|out> 0x<3 hex digits> "
                     "0x<2 hex digits>\")");
  return true;
}

std::string format_micros(std::int64_t micros) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                static_cast<long long>(micros % 1'000'000));
  return buf;
}

}  // namespace hri::trace
