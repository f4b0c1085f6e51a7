// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's exerciser dialog: title screen, detection wait, sweeps.
#pragma once

#include <filesystem>

#include "config/startup.h"
#include "console/console.h"
#include "exerciser/control_cycle.h"
#include "rotorio/rotor_port.h"

namespace hri {

// The whole dialog after the start-up, from the title screen to the end of
// the last sweep; ends the program with halt(0).  Takes lpt_number and the
// azimuth constants from s.
void exerciser_dialog(ExerciserState& s, Console& con, RotorPort& port);

// ROTAKO from start to end: start-up in dir, then the dialog.
void rotako(Console& con, RotorPort& port, const std::filesystem::path& dir = ".");

}  // namespace hri
