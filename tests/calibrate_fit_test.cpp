// SPDX-License-Identifier: GPL-2.0-or-later
// The fit of the azimuth constants to observed points: the constants it
// finds, each point's residual, its warnings and its refusals, as a table;
// and the constants held against ROTAKO's own rule.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "calibrate/fit.h"
#include "exerciser/control_rule.h"

namespace hri {
namespace {

constexpr PointMark kCcw = PointMark::kCcwStop;
constexpr PointMark kCw = PointMark::kCwStop;
constexpr PointMark kAny = PointMark::kFurther;

struct FitCase {
  const char* name;
  std::vector<CalibrationPoint> points;
  double ccw, cw;
  std::optional<double> guard;
  // Expected: a refusal containing this, or the constants.
  const char* refusal = nullptr;
  double per_degree = 0, base = 0, top = 0, guard_band = 0;
  std::vector<double> residuals = {};
  // Every warning expected, each by a piece of its text.
  std::vector<const char*> warnings = {};
};

// The made-up rotor of these cases: control number 20 at the
// counter-clockwise stop (180 degrees, south), 0.6 per degree clockwise, the
// clockwise stop at south again after a whole turn (236).
const std::vector<FitCase> kCases = {
    {.name = "TwoStops",
     .points = {{20, 180, kCcw}, {236, 180, kCw}},
     .ccw = 180,
     .cw = 180,
     .guard = std::nullopt,
     .per_degree = 0.6,
     .base = 20,
     .top = 236,
     .guard_band = 3,
     .residuals = {0, 0},
     .warnings = {"two points fit any line"}},
    {.name = "FourPointsOneOffByFour",
     .points = {{20, 180, kCcw}, {236, 180, kCw}, {65, 255, kAny}, {170, 74, kAny}},
     .ccw = 180,
     .cw = 180,
     .guard = 4.0,
     .per_degree = 0.597580,
     .base = 19.8169,
     .top = 234.9456,
     .guard_band = 4,
     .residuals = {-0.306, -1.765, -0.610, 2.681},
     .warnings = {"point 4 (control number 170 at 74.0 degrees) is 2.7 degrees off the line"}},
    {.name = "BearingsAcrossNorth",
     .points = {{30, 270, kCcw}, {60, 315, kAny}, {90, 0, kAny}, {120, 45, kAny}, {150, 90, kCw}},
     .ccw = 270,
     .cw = 90,
     .guard = std::nullopt,
     .per_degree = 2.0 / 3,
     .base = 30,
     .top = 150,
     .guard_band = 10.0 / 3,
     .residuals = {0, 0, 0, 0, 0}},
    {.name = "UnmarkedPointAtSharedStopBearingIsTheClockwiseEnd",
     .points = {{20, 180, kAny}, {128, 0, kAny}, {236, 180, kAny}},
     .ccw = 180,
     .cw = 180,
     .guard = 3.0,
     .per_degree = 0.6,
     .base = 20,
     .top = 236,
     .guard_band = 3,
     .residuals = {0, 0, 0}},
    {.name = "RangeBeyond255",
     .points = {{20, 0, kCcw}, {200, 180, kAny}, {300, 280, kCw}},
     .ccw = 0,
     .cw = 280,
     .guard = std::nullopt,
     .per_degree = 1,
     .base = 20,
     .top = 300,
     .guard_band = 5,
     .residuals = {0, 0, 0},
     .warnings = {"from 25.0 to 295.0, outside 0..255"}},
    {.name = "FallingControlNumbers",
     .points = {{200, 0, kCcw}, {20, 180, kCw}},
     .ccw = 0,
     .cw = 180,
     .guard = std::nullopt,
     .refusal = "falls as the bearing grows"},
    {.name = "TwoPointsAtOneBearing",
     .points = {{20, 90, kAny}, {40, 90, kAny}},
     .ccw = 0,
     .cw = 350,
     .guard = std::nullopt,
     .refusal = "two different bearings"},
    {.name = "SlopeOfZero",
     .points = {{100, 10, kAny}, {100, 200, kAny}, {100, 300, kAny}},
     .ccw = 0,
     .cw = 350,
     .guard = std::nullopt,
     .refusal = "hardly changes with the bearing"},
    {.name = "OnePoint",
     .points = {{100, 10, kCcw}},
     .ccw = 10,
     .cw = 350,
     .guard = std::nullopt,
     .refusal = "at least two points"},
    {.name = "NegativeGuard",
     .points = {{20, 0, kCcw}, {200, 180, kAny}},
     .ccw = 0,
     .cw = 350,
     .guard = -1.0,
     .refusal = "can't be negative"},
    {.name = "GuardWithoutRoom",
     .points = {{100, 0, kCcw}, {130, 300, kCw}},
     .ccw = 0,
     .cw = 300,
     .guard = 10.0,
     .per_degree = 0.1,
     .base = 100,
     .top = 130,
     .guard_band = 10,
     .residuals = {0, 0},
     .warnings = {"two points fit any line", "leaves no room between the stops"}},
};

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, FindsTheConstantsResidualsAndWarnings) {
  const FitCase& c = GetParam();
  FitRequest request{c.points, c.ccw, c.cw, std::nullopt};
  if (c.guard) request.guard_band = Real(*c.guard);
  const Fit fit = fit_constants(request);
  if (c.refusal) {
    ASSERT_TRUE(fit.refusal.has_value());
    EXPECT_NE(fit.refusal->find(c.refusal), std::string::npos) << *fit.refusal;
    return;
  }
  ASSERT_FALSE(fit.refusal.has_value()) << *fit.refusal;
  const AzimuthConstants& k = fit.constants;
  EXPECT_NEAR(k.command_per_degree.value(), c.per_degree, 1e-4);
  EXPECT_NEAR(k.command_base.value(), c.base, 1e-3);
  EXPECT_NEAR(k.command_top.value(), c.top, 0.05);
  EXPECT_NEAR(k.guard_band.value(), c.guard_band, 1e-6);
  EXPECT_EQ(k.ccw_stop_direction, Real(c.ccw));
  EXPECT_EQ(k.cw_stop_direction, Real(c.cw));
  ASSERT_EQ(fit.points.size(), c.residuals.size());
  for (std::size_t i = 0; i < c.residuals.size(); ++i)
    EXPECT_NEAR(fit.points[i].residual.value(), c.residuals[i], 0.01) << "point " << i + 1;
  ASSERT_EQ(fit.warnings.size(), c.warnings.size()) << ::testing::PrintToString(fit.warnings);
  for (std::size_t i = 0; i < c.warnings.size(); ++i)
    EXPECT_NE(fit.warnings[i].find(c.warnings[i]), std::string::npos) << fit.warnings[i];
}

INSTANTIATE_TEST_SUITE_P(Cases, FitTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ROTAKO's rule on the fitted constants of the made-up rotor sends every
// bearing between the guard bands to the control number the rotor has there,
// and a bearing inside a guard band to the guard's edge.
TEST(Fit, RotakosRuleReachesEveryBearingBetweenTheStops) {
  const Fit fit = fit_constants({{{20, 180, kCcw}, {128, 0, kAny}, {236, 180, kCw}}, 180, 180, {}});
  ASSERT_FALSE(fit.refusal.has_value());
  const AzimuthConstants& k = fit.constants;
  const double guard_degrees = k.guard_band.value() / k.command_per_degree.value();
  for (int d = 0; d <= 360; ++d) {
    const double bearing = std::fmod(180.0 + d, 360.0);
    const double sent = control_value(control_number(k, Real(bearing)));
    const double wanted = 20 + 0.6 * d;
    // (Right at a guard's edge either answer is the rule's.)
    if (d > guard_degrees + 0.5 && d < 360 - guard_degrees - 0.5) {
      EXPECT_NEAR(sent, wanted, 0.5 + 1e-9) << "D " << d;
    } else if (d < guard_degrees - 0.5 || d > 360 - guard_degrees + 0.5) {
      EXPECT_TRUE(sent == 26 || sent == 230) << "D " << d << " sent " << sent;
    }
  }
}

}  // namespace
}  // namespace hri
