// SPDX-License-Identifier: GPL-2.0-or-later
// A run-time error of the programs' arithmetic and input: it ends the
// program with the error number as its exit code, after the program entry
// has reported it ("Runtime error N at XXXX:XXXX." on the console).
#pragma once

#include <cstdint>

namespace hri {

// Thrown for a run-time error: 106 (typed text is no number), 200 (division
// by zero), 205 (real overflow), 207 (invalid real operation) or a system
// error number (a failed file close).  `where` is shown as the error address
// (high 16 bits, colon, low 16 bits, in hexadecimal); it is 0 unless the
// raiser names a location, so that the report is the same on every run.
struct RunError {
  int code;
  std::uint32_t where = 0;
};

// Throws RunError{code}.
[[noreturn]] void raise_run_error(int code);

}  // namespace hri
