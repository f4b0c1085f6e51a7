// How hri-trace fails, each a Failure that its entry turns into the message
// on stderr and the exit code: a bad command line (2, the usage follows), a
// trace that can't be read or isn't one (1), output that can't be written (1).
#pragma once

#include <string>

#include "base/failure.h"

namespace hri::trace {

struct UsageError : Failure {
  explicit UsageError(const std::string& message) : Failure(message, 2) {}
};

// A line that is not a trace line, or a file that can't be read.
struct TraceError : Failure {
  explicit TraceError(const std::string& message) : Failure(message, 1) {}
};

struct OutputError : Failure {
  explicit OutputError(const std::string& message) : Failure(message, 1) {}
};

}  // namespace hri::trace
