// SPDX-License-Identifier: GPL-2.0-or-later
#include "exerciser/control_rule.h"

namespace hri {

Real control_number(const AzimuthConstants& k, Real corrected_direction) {
  Real d = corrected_direction - k.ccw_stop_direction;
  if (d < 0) d = d + 360;
  if (d > 360) d = d - 360;

  Real number = k.command_per_degree * d + k.command_base;
  if (number > k.command_top) number = number - (k.command_top - k.command_base);
  if (number < k.command_base) number = number + (k.command_top - k.command_base);

  // Keep clear of the turning stops; the bottom guard sees the top guard's result.
  if (number >= k.command_top - k.guard_band) number = k.command_top - 2 * k.guard_band;
  if (number <= k.command_base + k.guard_band) number = k.command_base + 2 * k.guard_band;
  return number;
}

std::int32_t control_value(Real control_number) { return round_to_int(control_number); }

}  // namespace hri
