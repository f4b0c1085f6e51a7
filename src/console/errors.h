// How a program ends: by a normal end with an exit code, or by a run-time
// error that the program entry reports on the console ("Runtime error N at
// XXXX:XXXX.") before ending with the error number as the exit code.
#pragma once

#include <cstdint>

namespace hri {

// Thrown to end the program with the given exit code; the console has
// already written whatever the ending needs (for Ctrl-Break, "^C").
struct ProgramExit {
  int code;
};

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
