// SPDX-License-Identifier: GPL-2.0-or-later
// The azimuth constants of ROTAOPAR.DTA fitted to observed points: control
// numbers latched into the direction card, each with the bearing the
// rotor's indicator showed once the rotor was there.  hri-calibrate and
// hri-dta constants --point share it.
//
// ROTAKO's rule (control_number()) is a line over D, the bearing measured
// from the counter-clockwise stop with one wrap into 0..360, folded into
// command_base..command_top and kept a guard band clear of both stops.  The
// fit finds that line and chooses the rest so that the rule reaches every
// bearing between the stops unfolded:
//   - command_per_degree and command_base by least squares over D: the line
//     N = command_per_degree * D + command_base closest to the points'
//     control numbers N;
//   - command_top: the line's value at the clockwise stop (D = its bearing
//     from the counter-clockwise stop, 360 when both stops share one
//     bearing), so no bearing between the stops folds and the top guard
//     lies beside the clockwise stop as the bottom guard beside the other;
//   - guard_band: as given, else kDefaultGuardDegrees worth of control
//     numbers.
// Every constant is the value the station file will hold (a 6-byte real).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/real.h"
#include "config/records.h"

namespace hri {

// Where a point was marked: at a turning stop, or anywhere between them.
enum class PointMark { kFurther, kCcwStop, kCwStop };

struct CalibrationPoint {
  int control_number = 0;  // latched into the direction card, 0..255
  Real bearing;            // degrees, as the indicator showed it
  PointMark mark = PointMark::kFurther;
};

struct FitRequest {
  std::vector<CalibrationPoint> points;
  Real ccw_stop;  // bearing of the counter-clockwise stop, degrees
  Real cw_stop;   // bearing of the clockwise stop, degrees
  // guard_band in control-number units; kDefaultGuardDegrees' worth when not given.
  std::optional<Real> guard_band;
};

// A point further off the line than this, in degrees, is warned about.
inline constexpr double kFarOffDegrees = 2.0;
// The guard band when none is given: this many degrees beside each stop.
inline constexpr double kDefaultGuardDegrees = 5.0;

struct PointFit {
  Real d;         // degrees from the counter-clockwise stop
  Real residual;  // bearing read less the bearing the line gives for N, degrees
};

struct Fit {
  // Why there are no constants ("needs two points at different bearings"
  // ...); the rest is empty then.
  std::optional<std::string> refusal;
  AzimuthConstants constants;
  Real travel;                   // degrees from the counter-clockwise stop to the clockwise stop
  std::vector<PointFit> points;  // one per point, in the request's order
  // Points far off the line, bearings between the stops that would need a
  // control number outside 0..255, a guard band that leaves no room.
  std::vector<std::string> warnings;
};

Fit fit_constants(const FitRequest& request);

// A bearing brought into 0 <= b < 360.
Real normal_bearing(Real bearing);

}  // namespace hri
