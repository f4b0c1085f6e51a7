// SPDX-License-Identifier: GPL-2.0-or-later
// Running a dialog on the console: its ending (halt(), Ctrl-Break, a
// signal) and its run-time errors become the exit code.
#pragma once

#include <functional>

namespace hri {

class Console;

// Runs a dialog on the console and gives its exit code: 0 when it returns,
// the code of halt(), or the error number after writing the error report
// ("Runtime error N at XXXX:XXXX." and a line end at the cursor).
int run_dialog(Console& console, const std::function<void()>& dialog);

}  // namespace hri
