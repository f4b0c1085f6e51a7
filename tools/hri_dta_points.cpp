// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_points.h"

#include "base/failure.h"
#include "calibrate/fit.h"
#include "hri_dta_numbers.h"

namespace hri::dta {

namespace {

// Turns the texts of the --point, stop and guard options into a fit request, runs the fit and
// prints its result. Each text is converted before anything is printed, so a malformed value or a
// refused fit leaves out untouched. A point is split at its first '=': "128=270" gives control
// number 128 and bearing 270, while in "128=27=0" the bearing text "27=0" is refused as a number.
// Bearings go through stored_real, so the fit works with values as a 6-byte real holds them.
CalibrationPoint parse_point(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos)
    throw UsageError{"--point: '" + text +
                     "' is not N=BEARING (a control number 0..255, '=', the bearing in degrees)"};
  const std::int16_t n = parse_int16("--point", text.substr(0, eq));
  if (n < 0 || n > 255)
    throw UsageError{"--point: the control number " + std::to_string(n) + " is outside 0..255"};
  return {n, stored_real("--point", text.substr(eq + 1)), PointMark::kFurther};
}

}  // namespace

AzimuthConstants fitted_constants(const std::vector<std::string>& points,
                                  const std::string& ccw_stop, const std::string& cw_stop,
                                  const std::optional<std::string>& guard, std::FILE* out) {
  FitRequest request;
  for (const auto& p : points) request.points.push_back(parse_point(p));
  request.ccw_stop = stored_real("--ccw-stop", ccw_stop);
  request.cw_stop = stored_real("--cw-stop", cw_stop);
  // Without a guard the request keeps its own default, which leaves the choice to the fit.
  if (guard) request.guard_band = stored_real("--guard", *guard);
  const Fit fit = fit_constants(request);
  if (fit.refusal) throw UsageError{"the points give no constants: " + *fit.refusal};

  std::fprintf(out, "point  control  bearing        D  residual\n");
  // The rows pair request.points[i] with fit.points[i], so the fit must keep the points' order and
  // number. Rows count from 1.
  for (std::size_t i = 0; i < fit.points.size(); ++i)
    std::fprintf(out, "%5zu  %7d  %7.1Lf  %7.1Lf  %+8.2Lf\n", i + 1,
                 request.points[i].control_number, request.points[i].bearing.value(),
                 fit.points[i].d.value(), fit.points[i].residual.value());
  const AzimuthConstants& c = fit.constants;
  std::fprintf(out, "command_base = %s\ncommand_top = %s\ncommand_per_degree = %s\n",
               format_value(c.command_base).c_str(), format_value(c.command_top).c_str(),
               format_value(c.command_per_degree).c_str());
  // Dividing the guard by the units per degree turns it back into degrees: 3.5 / 0.7 is 5.0.
  std::fprintf(out, "guard_band = %s (%.1Lf degrees beside each stop)\n",
               format_value(c.guard_band).c_str(), (c.guard_band / c.command_per_degree).value());
  // Warnings go to stderr, apart from the table on out, and do not stop the constants from being
  // returned.
  for (const auto& w : fit.warnings) std::fprintf(stderr, "hri-dta: warning: %s\n", w.c_str());
  return c;
}

}  // namespace hri::dta
