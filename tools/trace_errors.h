// SPDX-License-Identifier: GPL-2.0-or-later
// How hri-trace's reading and writing fail: both file errors (exit code 1).
#pragma once

#include "base/failure.h"

namespace hri::trace {

// A line that is not a trace line, or a trace that can't be read.
struct TraceError : FileError {
  using FileError::FileError;
};

// Output that can't be written, or would be written over the trace.
struct OutputError : FileError {
  using FileError::FileError;
};

}  // namespace hri::trace
