/*
 * Sizes the string first, then has put_hex_digits() fill it in place.
 */
#include "base/hex.h"

namespace hri {

std::string hex_digits(std::uint32_t value, int digits, bool upper) {
  std::string s(static_cast<std::size_t>(digits), '0');
  put_hex_digits(s.data(), value, digits, upper);
  return s;
}

}  // namespace hri
