// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's control cycle: a wanted direction and its correction become a
// control number, shown and latched into the direction card, and the move
// is watched until the interface reports it done.
#pragma once

#include <cstdint>
#include <string>

#include "base/real.h"
#include "config/records.h"
#include "console/console.h"
#include "exerciser/control_rule.h"
#include "rotorio/rotor_port.h"

namespace hri {

// ROTAKO's process-wide state.
struct ExerciserState {
  AzimuthConstants constants;
  std::int16_t lpt_number = 0;
  Real wanted_direction;
  Real direction_correction;
  bool detection_mode = false;
  std::string detection_text;
  // Values the last detection sweep wrote (0 when sweep inhibit read 1).
  int sweep_values_written = 0;
  // Dialog quantities.
  Real start_direction;
  Real control_range;
  Real step;
  Real accumulated_travel;
};

// One cycle on the direction card.  In detection mode only the detection
// sweep runs; otherwise the control number is shown on rows 3 to 6, sent,
// and row 9 flashes "Suunta: Muuttuu" until control ready reads 1.  Control
// present reading 0 ends the program (exit code 0) with nothing sent.
void control_cycle(ExerciserState& s, Console& con, RotorPort& port);

}  // namespace hri
