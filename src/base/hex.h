// Hexadecimal digits of small numbers, as the trace and the tools write them.
#pragma once

#include <cstdint>
#include <string>

namespace hri {

// value in exactly digits lower-case (upper-case with upper) hexadecimal
// digits, the lowest digits kept.
std::string hex_digits(std::uint32_t value, int digits, bool upper = false);

}  // namespace hri
