// SPDX-License-Identifier: GPL-2.0-or-later
// The server's side toward the rotor: the detection wait, the stop signals,
// and the glue that execute() acts on for a client's line (set_position,
// position, stop) with the watch of the move.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "base/hex.h"
#include "rotctld/server.h"

namespace hri::rotctld {

namespace {

// Thrown out of a wait of the detection sweep when a stop signal is pending.
struct StopRequested {};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGTERM";
  }
}

// Names the codes a caught RunError carries in Move::fault; a code not listed still gets a general
// text, and the log line prints the number beside it.
const char* fault_text(int code) {
  switch (code) {
    case 200:
      return "division by zero";
    case 205:
      return "real overflow";
    case 207:
      return "invalid real operation";
    default:
      return "run-time error";
  }
}

}  // namespace

// Takes a pending signal off the watch and logs it, so each one is reported once. The caller must
// act on a true result, as a second call no longer sees that signal.
bool Server::stop_signal_pending() {
  const std::optional<int> sig = signals_.take();
  if (!sig) return false;
  log_.say("stopping on %s", signal_name(*sig));
  return true;
}

bool Server::wait_for_detection(const std::string& port_set_name) {
  log_.say(
      "waiting for the automatic azimuth control to answer a detection sweep on %s; "
      "clients are taken once it has",
      port_set_name.c_str());
  // A stop signal ends the sweep's waits, and the sweep with them.
  clock_.watch(signals_.fd(), POLLIN, [](short) -> bool { throw StopRequested{}; });
  // Counts only the sweeps that wrote values and got no answer; inhibited rounds are left out.
  int sweeps = 0;
  bool inhibit_told = false;
  bool answered = false;
  try {
    while (!answered) {
      if (stop_signal_pending()) break;
      const AzimuthRotor::Detection d = rotor_.detection_round();
      if (d.answered) {
        // The sweep starts at control number 0, so the last value written is one less than the
        // count: 38 values written means an answer at 37.
        log_.say("the automatic azimuth control answered at control number %d",
                 d.values_written - 1);
        answered = true;
      } else if (d.inhibited) {
        if (!inhibit_told) log_.say("sweep inhibit is on: waiting for it to clear");
        inhibit_told = true;
        // An inhibited round writes nothing, so without this pause the loop would spin.
        clock_.sleep_ms(kInhibitPauseMs);
      } else {
        // Re-armed here, so a later spell of inhibit is logged again, once.
        inhibit_told = false;
        ++sweeps;
        log_.say(
            "detection sweep %d: no answer to control numbers 0..255; switch on the "
            "automatic azimuth control",
            sweeps);
      }
    }
  } catch (const StopRequested&) {
    // The throw left the signal untaken; answered is still false, so the result isn't needed.
    stop_signal_pending();  // names the signal
  }
  // Must come before serve(): a callback left in place would throw StopRequested out of a later
  // wait, where nothing catches it.
  clock_.unwatch(signals_.fd());
  return answered;
}
// Everything that can refuse the move comes first. A refused command returns before the watch and
// the stored position are touched, so an earlier move goes on being watched and reported.
int Server::set_position(const Client& from, const Command& cmd) {
  const int id = from.id;
  if (cmd.elevation < kMinElevation || cmd.elevation > kMaxElevation) {
    log_.client(id, "elevation refused",
                "client %d: elevation %.2f is outside %.0f .. %.0f: refused", id, cmd.elevation,
                kMinElevation, kMaxElevation);
    return kRprtInvalid;
  }
  const AzimuthRotor::Move m = rotor_.move_to(cmd.azimuth);
  switch (m.result) {
    case AzimuthRotor::Move::Result::kBeyondStops:
      log_.client(id, "beyond the stops",
                  "client %d: azimuth %.2f is beyond the turning stops (%.2f .. %.2f): refused", id,
                  cmd.azimuth, info_.limits.min, info_.limits.max);
      return kRprtInvalid;
    case AzimuthRotor::Move::Result::kFault:
      log_.client(id, "fault",
                  "fault: %s (run-time error %d) forming the control number of %.2f degrees: "
                  "nothing sent; check the azimuth constants",
                  fault_text(m.fault), m.fault, cmd.azimuth);
      return kRprtInvalid;
    case AzimuthRotor::Move::Result::kNoControl:
      log_.client(id, "no control present",
                  "fault: control present reads 0 (no interface answering): the move to %.2f "
                  "degrees was not sent",
                  cmd.azimuth);
      return kRprtIo;
    case AzimuthRotor::Move::Result::kSent:
      break;
  }
  // Built before watch_.start() overwrites the azimuth of the move being replaced.
  char replaces[64] = "";
  if (watch_.moving())
    std::snprintf(replaces, sizeof replaces, ", replacing the move to %.2f", watch_.azimuth());
  char text[256];
  // The value is logged whole and then as the low byte that reaches the latch: 300 shows as 300
  // and as the hex of 44.
  std::snprintf(text, sizeof text,
                "move to %.2f degrees (client %d): control number %.1Lf, sent %d (%s)%s",
                cmd.azimuth, id, m.control_number.value(), static_cast<int>(m.control_value),
                hex_text(static_cast<std::uint32_t>(m.control_value & 0xFF), 2).c_str(), replaces);
  log_.client(id, text, "%s", text);
  commanded_ = true;
  // The direction within the stops is kept, not the azimuth asked for. With stops at -180 and 180,
  // a request for 350 is stored, and later reported, as -10.
  direction_ = m.direction;
  elevation_ = cmd.elevation;
  watch_.start(cmd.azimuth, m.control_value, clock_.now());
  return kRprtOk;
}

// Reports what was last commanded, not a measured position, so it shows the target while the rotor
// still turns. Before a move, a range of 10 .. 350 gives 10.
Position Server::position() const {
  if (commanded_) return {advertised_azimuth(rotor_.limits(), direction_), elevation_};
  // Before the first move: 0, or the nearest end of the range told.
  return {std::clamp(0.0, info_.limits.min, info_.limits.max), 0.0};
}

// Nothing is sent to the rotor, and position() keeps reporting the commanded direction. Succeeds
// also when no move is watched.
int Server::stop(const Client& from) {
  if (watch_.moving()) {
    const int id = from.id;
    log_.client(id, "stop", "stop (client %d): the move to %.2f degrees is no longer watched", id,
                watch_.azimuth());
    watch_.stop();
  }
  return kRprtOk;
}

// A true result from polled() has already ended the watch, but the azimuth and value stay readable
// for the log line. Otherwise polled() has set the next poll time.
void Server::poll_move() {
  if (watch_.polled(rotor_.control_ready(), clock_.now()))
    log_.say("move to %.2f degrees done: control ready (%d sent)", watch_.azimuth(),
             static_cast<int>(watch_.value()));
}
}  // namespace hri::rotctld
