// ROTAKO's exerciser dialog: title screen, detection wait, sweeps.
#pragma once

#include "config/startup.h"
#include "console/console.h"
#include "exerciser/control_cycle.h"
#include "rotorio/rotor_port.h"

namespace hri {

// The whole dialog after the start-up; ends with halt(0) or returns (0).
void exerciser_dialog(ExerciserState& s, Console& con, RotorPort& port);

// ROTAKO from start to end: start-up in dir, then the dialog.
void rotako(Console& con, RotorPort& port, const std::filesystem::path& dir = ".");

}  // namespace hri
