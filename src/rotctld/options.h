// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's command line (read by base/command_line): -T ADDR, -t PORT,
// --dir DIR, -h, -V.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"

namespace hri::rotctld {

inline constexpr const char* kProgramName = "hri-rotctld";

struct DaemonOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 4533;  // 0: any free port (the log names it)
  std::filesystem::path dir = ".";
  bool help = false;
  bool version = false;
};

// -T ADDR / --listen-addr=ADDR, -t PORT / --port=PORT, --dir DIR,
// -h / --help, -V / --version (args without the program name).  Throws
// UsageError.
DaemonOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace hri::rotctld
