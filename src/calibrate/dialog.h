// SPDX-License-Identifier: GPL-2.0-or-later
// hri-calibrate's dialog: the port, the detection sweep, the jog screen on
// which the user turns the rotor and marks points, the fit, ROTAKO's
// constants screen with the new constants, and the saving of ROTAOPAR.DTA
// (and of ASEMTIED.DTA when there was none).  Nothing is written unless the
// user saves; a file there is replaced only when the user says so, the old
// one kept beside it as NAME~.
#pragma once

#include <filesystem>
#include <functional>

#include "config/startup.h"
#include "console/console.h"
#include "rotorio/rotor_port.h"

namespace hri {

struct CalibrationPlace {
  std::filesystem::path dir = ".";  // where the station files are
  // The local date and time now: what ROTAKO's constants screen will show
  // for a file saved now.
  std::function<FileTime()> local_time;
};

// The whole dialog; returns when the user quits (exit code 0).
void calibrate_dialog(Console& con, RotorPort& port, const CalibrationPlace& place);

// How often the jog screen reads control ready while it waits for a key.
inline constexpr unsigned kStatusPollMs = 100;

}  // namespace hri
