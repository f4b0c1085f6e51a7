// hri-rotctld: a daemon that speaks the network protocol of Hamlib's rotctld
// and points the antenna through the Ham Rotor Interface's direction card.
//
// The pieces, from the outside in:
//   - DaemonOptions: the command line (-T ADDR, -t PORT, --dir DIR);
//   - load_station_files(): the setup and azimuth constants records;
//   - parse_command() and the format_*() answers: the line protocol;
//   - AzimuthRotor: the port sequences of a move, a poll and a detection round;
//   - Daemon: one thread, one poll loop over the listening socket, the
//     clients, the move's poll timer and the stop signals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "console/real.h"
#include "console/seams.h"
#include "rotorio/rotor_port.h"

namespace hri::rotctld {

inline constexpr const char* kProgramName = "hri-rotctld";
// Longest command line taken; a longer one is dropped and answered RPRT -1.
inline constexpr std::size_t kMaxLineLength = 1024;
// Clients served at once; one more is accepted, told nothing and closed.
inline constexpr std::size_t kMaxClients = 32;
// Control ready is polled this often (clock milliseconds) during a move.
inline constexpr unsigned kPollIntervalMs = 400;
// Pause between detection rounds while sweep inhibit is on.
inline constexpr unsigned kInhibitPauseMs = 400;

// Hamlib's answer codes used here.
inline constexpr int kRprtOk = 0;
inline constexpr int kRprtInvalid = -1;  // invalid argument or command
inline constexpr int kRprtIo = -6;       // I/O error: no control present

// ---------------------------------------------------------------- options

struct DaemonOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 4533;  // 0: any free port (the log names it)
  std::filesystem::path dir = ".";
  bool help = false;
  bool version = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// -T ADDR / --listen-addr=ADDR, -t PORT / --port=PORT, --dir DIR,
// -h / --help, -V / --version.  Throws UsageError.
DaemonOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

// ---------------------------------------------------------- station files

struct StationFiles {
  SetupRecord setup;
  AzimuthConstants constants;
};

// Reads record 0 of ASEMTIED.DTA and ROTAOPAR.DTA in dir (a name differing
// only in letter case serves too).  Returns nothing and sets error to a
// message naming the file, the fault and the program that writes it when a
// file is missing, unreadable or short.
std::optional<StationFiles> load_station_files(const std::filesystem::path& dir,
                                               std::string& error);

// ---------------------------------------------------------------- limits

// The azimuth range between the turning stops: ccw_stop_direction to
// cw_stop_direction, the latter raised by whole turns until it lies above
// the former.
struct AzimuthLimits {
  double min = 0;
  double max = 360;
};
AzimuthLimits azimuth_limits(const AzimuthConstants& k);

// The direction within the limits that an asked azimuth stands for: the
// azimuth itself when it lies within them, or else, for a bearing of the
// usual -180..360 degrees, the same bearing one turn up or down.  Nothing
// for an azimuth beyond the stops (or not finite).
std::optional<double> direction_within_stops(const AzimuthLimits& limits, double azimuth);

// ---------------------------------------------------------------- protocol

struct Command {
  enum class Kind {
    kEmpty,      // blank line: no answer
    kSetPos,     // P / \set_pos az el
    kGetPos,     // p / \get_pos
    kStop,       // S / \stop
    kGetInfo,    // _ / \get_info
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

// One line without its '\n' (a trailing '\r' is ignored).
Command parse_command(std::string_view line);

// What the daemon reports about itself.
struct RotorInfo {
  AzimuthLimits limits;
  std::string info;  // the get_info text
};

std::string format_report(const Command& c, int code);  // RPRT only, or header + RPRT
std::string format_get_pos(const Command& c, double azimuth, double elevation);
std::string format_get_info(const Command& c, const RotorInfo& info);
std::string format_dump_caps(const Command& c, const RotorInfo& info);
std::string format_dump_state(const Command& c, const RotorInfo& info);

// ---------------------------------------------------------------- the rotor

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

// ---------------------------------------------------------------- daemon

// A monotonic clock for the daemon and the simulated interface: with warp N
// every wait lasts 1/N as long and now() runs N times as fast.  A wait ends
// early, by StopRequested, once a stop signal has arrived.
class DaemonClock : public Clock {
 public:
  explicit DaemonClock(double warp = 1.0);
  double now() override;
  void sleep_ms(unsigned ms) override;
  double warp() const { return warp_; }
  // The descriptor whose readability means a stop signal is pending (-1: none).
  void set_stop_fd(int fd) { stop_fd_ = fd; }

 private:
  double warp_;
  double start_;
  int stop_fd_ = -1;
};

// Thrown out of a wait when a stop signal is pending.
struct StopRequested {};

struct DaemonEnvironment {
  DaemonOptions options;
  StationFiles station;
  RotorPort* port = nullptr;
  DaemonClock* clock = nullptr;
  std::string backend_label;
};

// Binds, runs the detection rounds, serves until SIGTERM/SIGINT; gives the
// exit code (0 after a signal, 1 when the address can't be had).
int run_daemon(DaemonEnvironment& env);

// The whole program: options, settings, station files, back end, trace.
int daemon_main(int argc, char** argv);

}  // namespace hri::rotctld
