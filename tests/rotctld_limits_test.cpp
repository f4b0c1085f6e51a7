// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's turning-stop limits: the range between the stops, the range
// told to Hamlib clients, and the direction within the stops that an asked
// azimuth stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "config/real48.h"
#include "config/records.h"
#include "rotctld/rotor.h"

namespace hri::rotctld {
namespace {

TEST(RotctldLimits, StopsUnwrappedSoThatMaxLiesAboveMin) {
  struct Row {
    double ccw, cw, min, max;
  };
  const Row rows[] = {
      {-180, 180, -180, 180}, {180, 170, 180, 530}, {0, 0, 0, 360},
      {180, 180, 180, 540},   {0, 450, 0, 450},     {350, -10, 350, 710},
  };
  for (const Row& r : rows) {
    AzimuthConstants k;
    k.ccw_stop_direction = r.ccw;
    k.cw_stop_direction = r.cw;
    const AzimuthLimits l = azimuth_limits(k);
    EXPECT_DOUBLE_EQ(l.min, r.min) << r.ccw << ".." << r.cw;
    EXPECT_DOUBLE_EQ(l.max, r.max) << r.ccw << ".." << r.cw;
  }
}

// Hamlib clients expect min_az within -180 .. 180 and max_az = min_az + the
// span (a south-stop rotor as -180 .. 180).
TEST(RotctldLimits, AdvertisedRangeAsHamlibWritesIt) {
  struct Row {
    double ccw, cw, min, max;
  };
  const Row rows[] = {
      {180, 180, -180, 180}, {180, 170, -180, 170}, {-180, 180, -180, 180},
      {0, 0, 0, 360},        {350, -10, -10, 350},  {0, 450, 0, 450},
      {179, 179, 179, 539},  {-200, 100, 160, 460}, {540, 530, -180, 170},
  };
  for (const Row& r : rows) {
    AzimuthConstants k;
    k.ccw_stop_direction = r.ccw;
    k.cw_stop_direction = r.cw;
    const AzimuthLimits stops = azimuth_limits(k);
    const AzimuthLimits told = advertised_limits(stops);
    EXPECT_DOUBLE_EQ(told.min, r.min) << r.ccw << ".." << r.cw;
    EXPECT_DOUBLE_EQ(told.max, r.max) << r.ccw << ".." << r.cw;
    // Both ends of the range told are taken, and stand for the stops.
    EXPECT_EQ(direction_within_stops(stops, told.min), stops.min) << r.ccw << ".." << r.cw;
    EXPECT_EQ(direction_within_stops(stops, told.max), stops.max) << r.ccw << ".." << r.cw;
    EXPECT_DOUBLE_EQ(advertised_azimuth(stops, stops.max), told.max) << r.ccw << ".." << r.cw;
  }
}

// The ends of the range as \dump_state writes them (six decimals), read
// back by a client that clamps to them (cqrlog), are taken: stops that are
// no whole degrees are not exact in the station file's reals, nor in the
// six decimals written.
TEST(RotctldLimits, TheEndsAsDumpStateWritesThemAreTaken) {
  const double stops_given[][2] = {{190.3, 170.3}, {170.3, 190.3}, {-100.7, 200.1},
                                   {359.9, 359.9}, {0.1, 0.2},     {-179.9, 179.9}};
  for (const auto& given : stops_given) {
    AzimuthConstants k;
    k.ccw_stop_direction = round_to_real48(Real(given[0]));  // as the station file holds them
    k.cw_stop_direction = round_to_real48(Real(given[1]));
    const AzimuthLimits stops = azimuth_limits(k);
    const AzimuthLimits told = advertised_limits(stops);
    for (const double end : {told.min, told.max}) {
      char written[64];
      std::snprintf(written, sizeof written, "%f", end);
      const double read = std::strtod(written, nullptr);
      const std::optional<double> d = direction_within_stops(stops, read);
      ASSERT_TRUE(d.has_value()) << written << " of " << given[0] << ".." << given[1];
      EXPECT_GE(*d, stops.min) << written;
      EXPECT_LE(*d, stops.max) << written;
      EXPECT_NEAR(advertised_azimuth(stops, *d), read, 1e-6) << written;
    }
  }
}

TEST(RotctldLimits, AzimuthWithinTheStopsOrOneTurnAway) {
  struct Row {
    double min, max, azimuth;
    std::optional<double> direction;
  };
  const Row rows[] = {
      {-180, 180, 90, 90},   {-180, 180, 270, -90},  {-180, 180, -180, -180},
      {-180, 180, 180, 180}, {-180, 180, 500, {}},   {-180, 180, 180.01, -179.99},
      {180, 530, 90, 450},   {180, 530, 175, {}},    {180, 530, 170, 530},
      {180, 530, 180, 180},  {180, 530, 0, 360},     {180, 530, 531, {}},
      {0, 450, 400, 400},    {0, 450, -10, 350},     {0, 360, -200, {}},
      {0, 360, NAN, {}},     {0, 360, INFINITY, {}}, {180, 540, 500, 500},
      {180, 540, 541, {}},
  };
  for (const Row& r : rows) {
    const std::optional<double> d = direction_within_stops({r.min, r.max}, r.azimuth);
    ASSERT_EQ(d.has_value(), r.direction.has_value())
        << r.azimuth << " within " << r.min << ".." << r.max;
    if (d) {
      EXPECT_NEAR(*d, *r.direction, 1e-9) << r.azimuth;
    }
  }
}

}  // namespace
}  // namespace hri::rotctld
