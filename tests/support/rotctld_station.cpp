// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/rotctld_station.h"

#include <fstream>

#include "exerciser/control_rule.h"
#include "rotorio/trace_line.h"

namespace hri::test {

// Only the two stops differ from sample_constants(); the other fields are kept, so a change to the
// sample reaches every test that uses this.
AzimuthConstants station_constants(double ccw, double cw) {
  AzimuthConstants k = sample_constants();
  k.ccw_stop_direction = ccw;
  k.cw_stop_direction = cw;
  return k;
}

AzimuthConstants worked_example_constants() {
  AzimuthConstants k = sample_constants();
  k.cw_stop_direction = 170;
  return k;
}

DaemonLaunch launch_for(const SampleStation& s, const std::string& sim, rlim_t open_files) {
  DaemonLaunch launch;
  launch.dir = s.dir.path();
  launch.sim = sim;
  launch.open_files = open_files;
  return launch;
}

// Runs the azimuth through control_number and control_value and keeps the low 8 bits, as the data
// register holds one byte. That makes it comparable with what direction_strobes reads from the
// trace.
std::uint8_t sent_value(const AzimuthConstants& k, double azimuth) {
  return static_cast<std::uint8_t>(control_value(control_number(k, Real(azimuth) + Real(0))) &
                                   0xFF);
}

// Static, because the constructor calls it to make the base class's argument, before any member of
// TracedDaemon exists.
DaemonLaunch TracedDaemon::launch(const StationDir& dir, const std::string& sim,
                                  std::vector<std::string> args) {
  DaemonLaunch s;
  s.dir = dir.path;
  s.sim = sim;
  s.trace = dir.trace();
  s.args = std::move(args);
  return s;
}

// Replays the port writes in order and keeps the last value of the data and the control register.
std::vector<int> direction_strobes(const std::filesystem::path& trace, std::uint16_t data) {
  std::ifstream in(trace);
  std::vector<int> values;
  std::string line;
  unsigned last_data = 0, last_control = 0;
  while (std::getline(in, line)) {
    trace::Access access;
    // Lines that do not parse and reads from the port are passed over; neither changes a register.
    if (!trace::parse_line(line.data(), line.size(), access) || !access.is_out) continue;
    const unsigned addr = access.address;
    const unsigned value = access.value;
    if (addr == data) last_data = value;
    // The control register lies two above the data register: 0x37A for the default 0x378.
    if (addr == data + 2u) {
      // Bit 0 is the strobe and bit 3 the card select. With 20 in the data register, the control
      // writes 8, 9, 9, 8, 9 give 20 twice: the second 9 is no edge, as bit 0 was already set.
      if (!(last_control & 1) && (value & 1) && (value & 8))
        values.push_back(static_cast<int>(last_data));
      // Kept for each control write, with card select or without, since the next edge is judged
      // against it.
      last_control = value;
    }
  }
  return values;
}

// A file that cannot be opened counts as 0 lines, so a test may ask before the daemon has written
// anything.
std::size_t trace_lines(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace hri::test
