// SPDX-License-Identifier: GPL-2.0-or-later
// What hri-dta constants warns about: constants that ROTAKO takes as they
// are but that can't drive the rotor as meant.
#pragma once

#include <string>
#include <vector>

#include "config/records.h"

namespace hri::dta {

// The top not above the base, a per-degree factor of 0, and control numbers
// outside 0..255 for some direction 0 to 360 degrees from the
// counter-clockwise stop (the card takes only the low 8 bits).
std::vector<std::string> constants_warnings(const AzimuthConstants& c);

}  // namespace hri::dta
