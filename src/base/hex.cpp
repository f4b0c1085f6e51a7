#include "base/hex.h"

namespace hri {

std::string hex_digits(std::uint32_t value, int digits, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = set[value & 0xF];
    value >>= 4;
  }
  return s;
}

}  // namespace hri
