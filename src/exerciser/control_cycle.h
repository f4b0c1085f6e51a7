// ROTAKO's control cycle: a wanted direction and its correction become a
// control number, shown and latched into the direction card, and the move
// is watched until the interface reports it done.
#pragma once

#include <cstdint>
#include <string>

#include "config/records.h"
#include "console/console.h"
#include "console/real.h"
#include "rotorio/rotor_port.h"

namespace hri {

// The control number of a corrected direction by the azimuth constants:
// D from the counter-clockwise stop with one wrap, the linear rule, the
// wrap into base..top and the two guards.  Shared with hri-rotctld.
Real control_number(const AzimuthConstants& k, Real corrected_direction);
// The value sent: nearest integer, halves away from zero (207 at 2^31).
std::int32_t control_value(Real control_number);

// ROTAKO's process-wide state.
struct ExerciserState {
  AzimuthConstants constants;
  std::int16_t lpt_number = 0;
  Real wanted_direction;
  Real direction_correction;
  bool detection_mode = false;
  std::string detection_text;
  // Dialog quantities.
  Real start_direction;
  Real control_range;
  Real step;
  Real accumulated_travel;
  std::uint8_t answer = 0;
};

void control_cycle(ExerciserState& s, Console& con, RotorPort& port);

}  // namespace hri
