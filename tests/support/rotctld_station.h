// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's fixtures: the worked example's constants; the sample station
// and the daemon's launch on it; a station directory with both files and
// the port trace beside them, the daemon started on it with its port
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

// The sample station with its clockwise stop at 170: the worked example of
// the control number.
AzimuthConstants worked_example_constants();

// The sample station's two files in a directory of their own (both stops at
// 180: told to clients as -180 .. 180), removed afterwards.
struct SampleStation {
  TempDir dir{"rotctld_station"};
  SampleStation() { write_station_files(dir.path()); }
};

// The daemon's launch on it, on the simulated interface sim, with the
// descriptor limit open_files (0: unchanged).
DaemonLaunch launch_for(const SampleStation& s, const std::string& sim = kFastRotor,
                        rlim_t open_files = 0);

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
