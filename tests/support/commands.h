// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a program to its end and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace hri::test {

struct CommandResult {
  int code = -1;  // exit code; -1 when it couldn't run or ended by a signal
  std::string out;
  std::string err;
};

// argv[0] is looked up in PATH when it has no slash; cwd empty: the current one.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& cwd = {});

// Whether a program of that name is in PATH.
bool have_program(const std::string& name);

}  // namespace hri::test
