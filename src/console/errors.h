// SPDX-License-Identifier: GPL-2.0-or-later
// How a program ends: by a normal end with an exit code, or by a run-time
// error (base/run_error.h) that the program entry reports on the console
// ("Runtime error N at XXXX:XXXX.") before ending with the error number as
// the exit code.
#pragma once

namespace hri {

// Thrown to end the program with the given exit code; the console has
// already written whatever the ending needs (for Ctrl-Break, "^C").
struct ProgramExit {
  int code;
};

}  // namespace hri
