// SPDX-License-Identifier: GPL-2.0-or-later
#include "calibrate/fit.h"

#include <cmath>
#include <cstdio>

#include "config/real48.h"
#include "hri_dta_warnings.h"

namespace hri {

namespace {

// ROTAKO's one wrap: below 0 gains 360 once, above 360 loses it once.
long double one_wrap(long double d) {
  // Both bearings were brought below 360 beforehand, so their difference lies between -360 and 360
  // and one turn is enough: 340 - 350 = -10 becomes 350. Exactly 360 would stay 360.
  if (d < 0) d += 360;
  if (d > 360) d -= 360;
  return d;
}

std::string degrees(long double v, int decimals = 1) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Lf", decimals, v);
  return buf;
}

std::string point_name(std::size_t i, const CalibrationPoint& p) {
  return "point " + std::to_string(i + 1) + " (control number " + std::to_string(p.control_number) +
         " at " + degrees(p.bearing.value()) + " degrees)";
}

// D of every point: a stop's mark says which end it is; any other point is
// measured from the counter-clockwise stop with ROTAKO's wrap.  When both
// stops share one bearing, a further point at that bearing is the clockwise
// end if its control number is the largest of all points.
std::vector<long double> directions(const FitRequest& r, long double ccw, long double travel) {
  int largest = r.points.empty() ? 0 : r.points.front().control_number;
  for (const auto& p : r.points) largest = std::max(largest, p.control_number);
  std::vector<long double> d;
  for (const auto& p : r.points) {
    long double at = one_wrap(normal_bearing(p.bearing).value() - ccw);
    // A stop's place is known from its mark, so its own reading can't put it at the wrong end: a
    // clockwise stop at the same bearing as the other would come out as 0 instead of 360.
    if (p.mark == PointMark::kCcwStop) at = 0;
    if (p.mark == PointMark::kCwStop) at = travel;
    if (p.mark == PointMark::kFurther && at == 0 && travel == 360 && p.control_number == largest &&
        r.points.size() > 1)
      at = 360;
    d.push_back(at);
  }
  return d;
}

}  // namespace

Real normal_bearing(Real bearing) {
  long double b = std::fmod(bearing.value(), 360.0L);
  if (b < 0) b += 360;
  // fmod keeps the sign, so -10 became 350 above; a tiny negative value plus 360 can round to
  // exactly 360, which must come back as 0.
  if (b >= 360) b -= 360;
  return Real(b);
}

Fit fit_constants(const FitRequest& r) {
  Fit fit;
  const long double ccw = normal_bearing(r.ccw_stop).value();
  const long double cw = normal_bearing(r.cw_stop).value();
  // Stops at 180 and 170 give -10, wrapped to a travel of 350.
  long double travel = one_wrap(cw - ccw);
  if (travel == 0) travel = 360;  // both stops at one bearing: the whole circle
  fit.travel = Real(travel);

  if (r.points.size() < 2) {
    fit.refusal = "the fit needs at least two points";
    return fit;
  }
  if (r.guard_band && *r.guard_band < Real(0)) {
    fit.refusal = "the guard band can't be negative";
    return fit;
  }
  const std::vector<long double> d = directions(r, ccw, travel);

  // Least squares of N over D.
  const auto n = static_cast<long double>(r.points.size());
  long double mean_d = 0, mean_n = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    mean_d += d[i];
    mean_n += r.points[i].control_number;
  }
  mean_d /= n;
  mean_n /= n;
  long double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    sxx += (d[i] - mean_d) * (d[i] - mean_d);
    sxy += (d[i] - mean_d) * (r.points[i].control_number - mean_n);
  }
  // Without any spread in D the slope below would divide by zero.
  if (sxx == 0) {
    fit.refusal =
        "all points are at one bearing from the counter-clockwise stop: the fit needs two "
        "different bearings";
    return fit;
  }
  // Points (D 0, N 10) and (D 360, N 190) have means 180 and 100, sxx 64800 and sxy 32400: slope
  // 0.5, base 100 - 0.5 * 180 = 10, top 190.
  const long double slope = sxy / sxx;
  if (slope < 0) {
    fit.refusal =
        "the control number falls as the bearing grows clockwise; ROTAKO's rule needs it to "
        "rise: are the stops the right way round?";
    return fit;
  }
  // Less than one control number over the whole travel. This also stops a slope of 0, by which the
  // residuals would be divided further down.
  if (slope * travel < 1) {
    fit.refusal = "the control number hardly changes with the bearing (" + degrees(slope, 4) +
                  " per degree): the rotor did not follow the control numbers";
    return fit;
  }

  AzimuthConstants& c = fit.constants;
  // Rounded to the stored form at once, since the top, the default guard band, the residuals and
  // the warnings are worked out from these values and so describe what the file will hold.
  c.command_per_degree = round_to_real48(Real(slope));
  c.command_base = round_to_real48(Real(mean_n - slope * mean_d));
  c.command_top = round_to_real48(c.command_base + c.command_per_degree * Real(travel));
  c.ccw_stop_direction = round_to_real48(Real(ccw));
  c.cw_stop_direction = round_to_real48(Real(cw));
  c.guard_band = round_to_real48(r.guard_band ? *r.guard_band
                                              : c.command_per_degree * Real(kDefaultGuardDegrees));

  const long double k = c.command_per_degree.value(), base = c.command_base.value();
  for (std::size_t i = 0; i < d.size(); ++i) {
    // The line read backwards, from control number to bearing: with base 10 and k 0.5, number 100
    // belongs at 180 degrees. A point marked at 183 has a residual of 3 and is warned about, but
    // it still counts in the fit.
    const long double line = (r.points[i].control_number - base) / k;
    fit.points.push_back({Real(d[i]), Real(d[i] - line)});
    if (std::fabs(d[i] - line) > kFarOffDegrees)
      fit.warnings.push_back(point_name(i, r.points[i]) + " is " + degrees(std::fabs(d[i] - line)) +
                             " degrees off the line: read the indicator again or remove it");
  }
  if (r.points.size() == 2)
    fit.warnings.push_back(
        "two points fit any line: a third one between them shows whether the readings agree");

  const long double guard = c.guard_band.value();
  // With base 10 and top 190 the span is 180: a guard band of 60 gets the warning, one of 59 does
  // not.
  if (3 * guard >= c.command_top.value() - base)
    fit.warnings.push_back("the guard band (" + degrees(guard, 2) + ", " + degrees(guard / k) +
                           " degrees) leaves no room between the stops: ROTAKO's two guards "
                           "undo each other");
  for (const auto& w : dta::constants_warnings(c)) fit.warnings.push_back(w);
  return fit;
}

}  // namespace hri
