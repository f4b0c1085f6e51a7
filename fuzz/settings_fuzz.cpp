// SPDX-License-Identifier: GPL-2.0-or-later
// The settings from any environment: HRI_SIM, HRI_PORT, HRI_TRACE and the
// ppdev paths are either taken, with values in their ranges, or refused
// with a message that names the variable.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "rotorio/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri;
  // Five values separated by 0 bytes, for the five variables.
  std::vector<std::string> values(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (values.size() == 5) break;
      values.emplace_back();
    } else {
      values.back().push_back(static_cast<char>(data[i]));
    }
  }
  values.resize(5);
  static const char* names[] = {"HRI_PORT", "HRI_SIM", "HRI_TRACE", "HRI_PPDEV_LPT1",
                                "HRI_PPDEV_LPT2"};
  auto env = [&](const char* name) -> const char* {
    for (int i = 0; i < 5; ++i)
      if (std::string(name) == names[i]) return values[i].empty() ? nullptr : values[i].c_str();
    return nullptr;
  };
  try {
    PortSettings s = parse_port_settings(env);
    const SimSettings& sim = s.sim;
    fuzz::require(sim.position >= 0 && sim.position <= 255);
    fuzz::require(sim.speed > 0 && std::isfinite(sim.speed));
    fuzz::require(sim.timewarp >= 1 && std::isfinite(sim.timewarp));
  } catch (const SettingsError& e) {
    std::string msg = e.what();
    fuzz::require(msg.find("HRI_") != std::string::npos);
  }
  try {
    (void)parse_sim_settings(values[1]);
  } catch (const SettingsError& e) {
    fuzz::require(std::string(e.what()).find("HRI_SIM") != std::string::npos);
  }
  return 0;
}
