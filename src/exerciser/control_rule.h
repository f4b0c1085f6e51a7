// SPDX-License-Identifier: GPL-2.0-or-later
// The control number: the rule by which a corrected direction becomes the
// value latched into the direction card, by the station's azimuth
// constants.  ROTAKO's control cycle, hri-rotctld's moves and hri-dta's
// warnings on the constants all go by it.
#pragma once

#include <cstdint>

#include "base/real.h"
#include "config/records.h"

namespace hri {

// The control number of a corrected direction by the azimuth constants:
// D from the counter-clockwise stop with one wrap, the linear rule, the
// wrap into base..top and the two guards.
Real control_number(const AzimuthConstants& k, Real corrected_direction);
// The value sent: nearest integer, halves away from zero (207 at 2^31).
std::int32_t control_value(Real control_number);

}  // namespace hri
