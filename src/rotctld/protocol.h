// SPDX-License-Identifier: GPL-2.0-or-later
// The rotctld line protocol, as Hamlib's rotctld speaks it: one table of
// commands, the parse of a line into the commands it holds, and the answers
// in the plain and the extended form.  Nothing here touches a socket or a
// port: execute() runs a command against a rotator and gives the answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rotctld/rotor.h"

namespace hri::rotctld {

// Hamlib's answer codes used here.
inline constexpr int kRprtOk = 0;
inline constexpr int kRprtInvalid = -1;        // invalid argument or command
inline constexpr int kRprtIo = -6;             // I/O error: no control present
inline constexpr int kRprtNotAvailable = -11;  // a feature this rotator lacks

// The elevation range told to clients; the elevation is not driven.
inline constexpr double kMinElevation = 0;
inline constexpr double kMaxElevation = 90;

struct Command {
  enum class Kind {
    kEmpty,      // blank line: no answer
    kSetPos,     // P / \set_pos az el
    kGetPos,     // p / \get_pos
    kStop,       // S / \stop
    kPark,       // K / \park: not available
    kMove,       // M / \move dir speed: not available
    kReset,      // R / \reset what: not available
    kGetInfo,    // _ / \get_info
    kGetStatus,  // s / \get_status
    kDumpCaps,   // 1 / \dump_caps
    kDumpState,  // \dump_state (Hamlib's network client opens with it)
    kQuit,       // q / Q: close the connection
    kInvalid,    // unknown command, missing or malformed argument
  };
  Kind kind = Kind::kEmpty;
  // 0 for the plain answer form; otherwise the separator of the extended
  // form that a leading '+', ';', '|' or ',' asked for ('\n' for '+').
  char separator = 0;
  std::string name;  // the long name, for the extended answer's header
  std::string args;  // the arguments as given, joined by single spaces
  double azimuth = 0;
  double elevation = 0;
};

// The commands of one line (without its '\n'; a trailing '\r' is ignored),
// in order, as Hamlib runs them: each command word is followed by its
// arguments.  A malformed argument makes that command kInvalid and the next
// one is read; an unknown command word is kInvalid and ends the line.  A
// blank line gives no command.
std::vector<Command> parse_line(std::string_view line);
// The same into `commands` (cleared first), whose room is used again: the
// serving loop parses every line without an allocation.
void parse_line(std::string_view line, std::vector<Command>& commands);

// The first command of a line (kEmpty for a blank one).
Command parse_command(std::string_view line);

// A number as Hamlib clients write it: decimal point or decimal comma (a
// client in a comma locale sends "180,00"), optional sign and exponent;
// finite only.
bool parse_number(std::string_view text, double& value);

// What the daemon reports about itself.
struct RotorInfo {
  AzimuthLimits limits;  // as advertised
  std::string info;      // the get_info text
};

struct Position {
  double azimuth = 0;
  double elevation = 0;
};

std::string format_report(const Command& c, int code);  // RPRT only, or header + RPRT
std::string format_get_pos(const Command& c, double azimuth, double elevation);
std::string format_get_status(const Command& c, bool moving);
std::string format_get_info(const Command& c, const RotorInfo& info);
std::string format_dump_caps(const Command& c, const RotorInfo& info);
std::string format_dump_state(const Command& c, const RotorInfo& info);

// The answer to one command (empty for kEmpty and kQuit), run against a
// rotator: anything with
//   int set_position(const Command&), int stop()   (return codes),
//   Position position(), bool moving(), const RotorInfo& info().
// (A template, not a virtual interface: the daemon's serving path stays free
// of indirect calls.)
template <class Rotator>
std::string execute(const Command& c, Rotator& rotator) {
  using K = Command::Kind;
  switch (c.kind) {
    case K::kEmpty:
    case K::kQuit:
      return {};
    case K::kInvalid:
      return format_report(c, kRprtInvalid);
    case K::kSetPos:
      return format_report(c, rotator.set_position(c));
    case K::kGetPos: {
      const Position p = rotator.position();
      return format_get_pos(c, p.azimuth, p.elevation);
    }
    case K::kStop:
      return format_report(c, rotator.stop());
    case K::kPark:
    case K::kMove:
    case K::kReset:
      return format_report(c, kRprtNotAvailable);
    case K::kGetInfo:
      return format_get_info(c, rotator.info());
    case K::kGetStatus:
      return format_get_status(c, rotator.moving());
    case K::kDumpCaps:
      return format_dump_caps(c, rotator.info());
    case K::kDumpState:
      return format_dump_state(c, rotator.info());
  }
  return {};
}

}  // namespace hri::rotctld
