// SPDX-License-Identifier: GPL-2.0-or-later
// The rotor as the daemon sees it: the azimuth range between the turning
// stops (and the range told to Hamlib clients), the port sequences of a move,
// a poll and a detection round on the direction card, and the watch of a
// move until control ready says it is done.
#pragma once

#include <cstdint>
#include <optional>

#include "base/real.h"
#include "config/records.h"
#include "rotorio/rotor_port.h"

namespace hri::rotctld {

// The azimuth range between the stops: ccw_stop_direction to
// cw_stop_direction, the latter raised by whole turns until it lies above
// the former.  The directions given to the control number lie in it.
struct AzimuthLimits {
  double min = 0;
  double max = 360;
};
AzimuthLimits azimuth_limits(const AzimuthConstants& k);

// The same range as Hamlib clients expect it: moved by whole turns so that
// min lies in -180 .. 180 (180 itself becomes -180), max = min + the span.
// Stops at 180 and 180 give -180 .. 180.
AzimuthLimits advertised_limits(const AzimuthLimits& stops);

// The direction within the stops that an asked azimuth stands for: an
// azimuth of the advertised range moved back by its whole turns, else the
// azimuth itself when it lies within the stops, else, for a bearing of the
// usual -180 .. 360 degrees, the same bearing one turn up or down.  Nothing
// for an azimuth beyond the stops (or not finite).  An end of a range
// missed by up to a millionth of a degree (as six decimals write it) counts
// as that end.
std::optional<double> direction_within_stops(const AzimuthLimits& stops, double azimuth);

// A direction within the stops as the advertised range writes it.
double advertised_azimuth(const AzimuthLimits& stops, double direction);

// The port work of the daemon, on the direction card.  Every call is one
// complete port sequence; the daemon never starts one while another runs.
class AzimuthRotor {
 public:
  AzimuthRotor(RotorPort& port, const AzimuthConstants& constants);

  const AzimuthConstants& constants() const { return k_; }
  AzimuthLimits limits() const { return limits_; }

  struct Move {
    enum class Result {
      kSent,         // latched: control_value went to the direction card
      kBeyondStops,  // azimuth outside the stops: no port access
      kFault,        // the control number can't be formed or sent: no port access
      kNoControl,    // control present read 0: nothing sent
    };
    Result result = Result::kSent;
    double direction = 0;  // the direction given to the control number
    Real control_number;
    std::int32_t control_value = 0;
    int fault = 0;  // run-time error number for kFault (205, 207, 200)
  };
  // Select the direction card, read control present, strobed write of the
  // control number of the azimuth (direction correction 0).
  Move move_to(double azimuth);

  // One poll of the move: read control ready (1 when done).
  bool control_ready();

  struct Detection {
    bool answered = false;
    bool inhibited = false;  // sweep inhibit read 1: nothing written
    int values_written = 0;
  };
  // One detection round: select the direction card and sweep it.
  Detection detection_round();

 private:
  RotorPort& port_;
  AzimuthConstants k_;
  AzimuthLimits limits_;
};

// Control ready is polled this often (clock seconds) during a move.
inline constexpr double kPollIntervalSeconds = 0.4;

// The move being watched: sent, then polled every 400 ms of the clock until
// control ready reads 1.  A new move replaces the one watched; a stop ends
// the watch without any port access.
class MoveWatch {
 public:
  // A move has been latched at clock time now.
  void start(double azimuth, std::int32_t value, double now);
  void stop() { moving_ = false; }
  bool moving() const { return moving_; }
  double azimuth() const { return azimuth_; }
  std::int32_t value() const { return value_; }
  // Clock time of the next poll (meaningful while moving).
  double next_poll() const { return next_poll_; }
  bool poll_due(double now) const { return moving_ && now >= next_poll_; }
  // The result of a poll made at now: true when the move is done.
  bool polled(bool control_ready, double now);

 private:
  bool moving_ = false;
  double azimuth_ = 0;
  std::int32_t value_ = 0;
  double next_poll_ = 0;
};

}  // namespace hri::rotctld
