// SPDX-License-Identifier: GPL-2.0-or-later
// What hri-calibrate's screens share: the session (port, points, files) and
// the few ways they ask and tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibrate/dialog.h"
#include "calibrate/fit.h"
#include "console/console.h"
#include "rotorio/rotor_port.h"

namespace hri::calibrate {

struct Session {
  Session(Console& c, RotorPort& p, const CalibrationPlace& where)
      : con(c), port(p), place(where) {}

  Console& con;
  RotorPort& port;
  const CalibrationPlace& place;
  std::int16_t lpt_number = 1;
  bool setup_missing = false;  // no ASEMTIED.DTA: saved with the constants
  int latched = 0;             // the control number in the direction card
  double latched_at = 0;       // the clock's time of that latch
  std::vector<CalibrationPoint> points;
  std::optional<Real> guard_band;  // as the user set it; the fit's default else
  bool saved = false;              // the constants of the points now are saved
};

// text at (col, row) in colour.
void write_at(Console& con, int col, int row, int colour, std::string_view text);
// The row cleared from column 1.
void clear_row(Console& con, int row);
// Row 1: the program's band, with the port once it is known.
void draw_band(Session& s);
// Row 24, cleared, then text in colour.
void tell(Session& s, std::string_view text, int colour);
// A number typed on row 23 after prompt, Enter ending it; Esc, or Enter on
// nothing, gives none.  Text that is no number is asked for again.
std::optional<double> ask_number(Session& s, std::string_view prompt);
// Y or N (either case) on row 23; Esc is N.
bool ask_yes_no(Session& s, std::string_view question);
// The question before the jog screen or the fit screen quits with work not
// saved.
inline constexpr std::string_view kQuitWithoutSaving = "Quit without saving (Y/N)? ";
// "counter-clockwise stop", "clockwise stop" or "point".
const char* mark_name(PointMark mark);
// The points' fit with the stops' bearings and the guard band set.
Fit fit_points(const Session& s);

// The fit screen; true when the user quits there, false back to jogging.
bool fit_screen(Session& s);

}  // namespace hri::calibrate
