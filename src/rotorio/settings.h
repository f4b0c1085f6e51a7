// SPDX-License-Identifier: GPL-2.0-or-later
// The platform settings of the programs, from the environment:
// HRI_PORT, HRI_PPDEV_LPT1, HRI_PPDEV_LPT2, HRI_SIM, HRI_TRACE.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/failure.h"

namespace hri {

struct SimSettings {
  bool present = true;    // status bit 7
  bool inhibit = false;   // status bit 3
  bool automatic = true;  // the automatic azimuth control is on
  double position = 128;  // rotor position, control-number units 0..255
  double speed = 20;      // units per simulated second, 0.001..100000
  double timewarp = 1;    // 1..1000
};

struct PortSettings {
  enum class Backend { kSim, kPpdev, kIoport };
  Backend backend = Backend::kSim;
  std::string ppdev_lpt1 = "/dev/parport0";
  std::string ppdev_lpt2 = "/dev/parport1";
  SimSettings sim;
  std::optional<std::string> trace_path;
};

// A bad setting: the message names the variable and what it accepts.  The
// program ends with it before any port is touched (exit code 2).
class SettingsError : public Failure {
 public:
  using Failure::Failure;
};

// Reads the settings through getenv (a seam for tests); throws SettingsError.
PortSettings parse_port_settings(const std::function<const char*(const char*)>& getenv_fn);
SimSettings parse_sim_settings(const std::string& text);  // HRI_SIM's value

// "simulated interface", "ppdev", "I/O ports": for the terminal title.
std::string backend_label(PortSettings::Backend backend);

}  // namespace hri
