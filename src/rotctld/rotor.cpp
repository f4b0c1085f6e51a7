// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/rotor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/run_error.h"
#include "exerciser/control_rule.h"
#include "rotorio/card.h"

namespace hri::rotctld {

namespace {
// How far beyond an end of the range an azimuth may lie and stand for that
// end: the range is written with six decimals (\dump_state), and stops that
// are no whole degrees are not exact in binary, so a client that sends an end
// as it read it may miss the end by that much.
constexpr double kEndSlack = 1e-6;

// Whole turns that take the stops' range to the advertised one.
double advertised_shift(const AzimuthLimits& stops) {
  return 360.0 * std::floor((stops.min + 180.0) / 360.0);
}
}  // namespace

AzimuthLimits azimuth_limits(const AzimuthConstants& k) {
  AzimuthLimits l;
  l.min = static_cast<double>(k.ccw_stop_direction.value());
  l.max = static_cast<double>(k.cw_stop_direction.value());
  if (l.max <= l.min) l.max += 360.0 * (std::floor((l.min - l.max) / 360.0) + 1.0);
  return l;
}

AzimuthLimits advertised_limits(const AzimuthLimits& stops) {
  const double shift = advertised_shift(stops);
  return {stops.min - shift, stops.max - shift};
}

double advertised_azimuth(const AzimuthLimits& stops, double direction) {
  return direction - advertised_shift(stops);
}

std::optional<double> direction_within_stops(const AzimuthLimits& stops, double azimuth) {
  if (!std::isfinite(azimuth)) return std::nullopt;
  auto within = [](const AzimuthLimits& l, double a) {
    return a >= l.min - kEndSlack && a <= l.max + kEndSlack;
  };
  const auto direction = [&](double a) { return std::clamp(a, stops.min, stops.max); };
  if (within(advertised_limits(stops), azimuth))
    return direction(azimuth + advertised_shift(stops));
  if (within(stops, azimuth)) return direction(azimuth);
  if (azimuth >= -180.0 && azimuth <= 360.0) {
    if (within(stops, azimuth + 360.0)) return direction(azimuth + 360.0);
    if (within(stops, azimuth - 360.0)) return direction(azimuth - 360.0);
  }
  return std::nullopt;
}

AzimuthRotor::AzimuthRotor(RotorPort& port, const AzimuthConstants& constants)
    : port_(port), k_(constants), limits_(azimuth_limits(constants)) {}

AzimuthRotor::Move AzimuthRotor::move_to(double azimuth) {
  Move m;
  const std::optional<double> direction = direction_within_stops(limits_, azimuth);
  if (!direction) {
    m.result = Move::Result::kBeyondStops;
    return m;
  }
  m.direction = *direction;
  try {
    // The corrected direction: the asked azimuth with a direction correction of 0.
    m.control_number = control_number(k_, Real(*direction) + Real(0));
    m.control_value = control_value(m.control_number);
  } catch (const RunError& e) {
    m.result = Move::Result::kFault;
    m.fault = e.code;
    return m;
  }
  port_.select_card(kDirectionCard);
  if (port_.read_control_present() == 0) {
    m.result = Move::Result::kNoControl;
    return m;
  }
  // Only the low 8 bits reach the card's latch.
  port_.strobed_write(kDirectionCard, static_cast<std::int16_t>(m.control_value));
  m.result = Move::Result::kSent;
  return m;
}

bool AzimuthRotor::control_ready() { return port_.read_control_ready() == 1; }

AzimuthRotor::Detection AzimuthRotor::detection_round() {
  Detection d;
  std::string text;
  port_.select_card(kDirectionCard);
  d.values_written = port_.detection_sweep(kDirectionCard, text);
  d.answered = text == "AZ";
  d.inhibited = d.values_written == 0;
  return d;
}

void MoveWatch::start(double azimuth, std::int32_t value, double now) {
  moving_ = true;
  azimuth_ = azimuth;
  value_ = value;
  next_poll_ = now + kPollIntervalSeconds;
}

bool MoveWatch::polled(bool control_ready, double now) {
  if (control_ready) {
    moving_ = false;
    return true;
  }
  next_poll_ += kPollIntervalSeconds;
  if (next_poll_ <= now) next_poll_ = now + kPollIntervalSeconds;
  return false;
}

}  // namespace hri::rotctld
