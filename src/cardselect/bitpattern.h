// SPDX-License-Identifier: GPL-2.0-or-later
// The bit-pattern formatter: a byte's bits, bit 7 first, as digits three
// columns apart under the header " 7- 6- 5- 4- 3- 2- 1- 0".
#pragma once

#include <string>

#include "base/real.h"

namespace hri {

inline constexpr const char* kBitNumberHeader = " 7- 6- 5- 4- 3- 2- 1- 0";

// Formats value and leaves in it the remainder of the seven subtractions.
std::string bit_pattern(Real& value);

}  // namespace hri
