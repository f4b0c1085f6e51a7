// SPDX-License-Identifier: GPL-2.0-or-later
// The common entry of the three programs: settings, back end, trace,
// terminal, the dialog, and the way out with the terminal restored.
#pragma once

#include <functional>

namespace hri {

class Console;
class RotorPort;

// Answers --help and --version (any other argument: usage, exit code 2),
// then reads the settings (bad ones: message on stderr, exit code 2, screen
// untouched), opens the back end and the trace, takes over the terminal,
// runs the dialog and gives the exit code.  A PortFailure during the run
// restores the terminal, prints its message and gives 2.
int run_program(const char* program_name, int argc, const char* const* argv,
                const std::function<void(Console&, RotorPort&)>& dialog);

}  // namespace hri
