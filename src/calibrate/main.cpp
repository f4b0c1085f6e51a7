// SPDX-License-Identifier: GPL-2.0-or-later
// hri-calibrate: ROTAKO's azimuth constants from the antenna itself.
#include <ctime>

#include "app/program.h"
#include "calibrate/dialog.h"
#include "console/console.h"
#include "rotorio/rotor_port.h"

namespace {

// The local date and time now, as ROTAKO's constants screen shows a file's.
hri::FileTime local_time_now() {
  hri::FileTime t;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return t;
  t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  t.day = static_cast<std::uint16_t>(local.tm_mday);
  t.hour = static_cast<std::uint16_t>(local.tm_hour);
  t.minute = static_cast<std::uint16_t>(local.tm_min);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const hri::CalibrationPlace place{".", local_time_now};
  return hri::run_program("hri-calibrate", argc, argv, [&](hri::Console& c, hri::RotorPort& p) {
    hri::calibrate_dialog(c, p, place);
  });
}
