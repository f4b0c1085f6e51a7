// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's end-to-end fixtures: a station directory with both files
// and the port trace beside them, the daemon started on it with its port
// accesses traced there, and what reached the direction card read back
// from that trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/records.h"
#include "support/daemon_process.h"
#include "support/files.h"

namespace hri::test {

// A rotor that takes a while: 2 units a simulated second, time 10 times as fast.
inline constexpr const char* kSlowRotor = "timewarp=10,speed=2";
inline constexpr const char* kFastRotor = "timewarp=50,speed=40";

// The sample station's constants with the turning stops given.
AzimuthConstants station_constants(double ccw = -180, double cw = 180);

// The value latched for an azimuth (direction correction 0).
std::uint8_t sent_value(const AzimuthConstants& k, double azimuth);

// A station directory with both files, removed afterwards.
struct StationDir {
  TempDir dir{"rotctld_e2e"};
  const std::filesystem::path& path = dir.path();
  explicit StationDir(const AzimuthConstants& k, std::int16_t lpt = 1) {
    write_station_files(path, lpt, k);
  }
  std::filesystem::path trace() const { return path / "trace.txt"; }
};

// The daemon on a station directory, its port accesses traced there.
class TracedDaemon : public DaemonProcess {
 public:
  TracedDaemon(const StationDir& dir, const std::string& sim, std::vector<std::string> args = {})
      : DaemonProcess(launch(dir, sim, std::move(args))) {}

 private:
  static DaemonLaunch launch(const StationDir& dir, const std::string& sim,
                             std::vector<std::string> args);
};

// The values latched into the direction card, in order, from the port trace:
// the data register's value at each rising strobe edge with card select set.
std::vector<int> direction_strobes(const std::filesystem::path& trace, std::uint16_t data = 0x378);

// The number of lines in the trace.
std::size_t trace_lines(const std::filesystem::path& trace);

}  // namespace hri::test
