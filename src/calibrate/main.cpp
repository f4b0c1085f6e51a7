// SPDX-License-Identifier: GPL-2.0-or-later
// hri-calibrate: ROTAKO's azimuth constants from the antenna itself.
#include <ctime>

#include "app/program.h"
#include "calibrate/dialog.h"
#include "console/console.h"
#include "rotorio/rotor_port.h"

int main(int argc, char** argv) {
  const hri::CalibrationPlace place{".", [] { return hri::file_time_at(std::time(nullptr)); }};
  return hri::run_program("hri-calibrate", argc, argv, [&](hri::Console& c, hri::RotorPort& p) {
    hri::calibrate_dialog(c, p, place);
  });
}
