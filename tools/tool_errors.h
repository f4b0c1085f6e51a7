// How the station tools fail, each a Failure that the tool's entry turns
// into its message on stderr and the exit code: a bad command line (2, the
// entry adds the way to the help) or a file that can't be read or written,
// or is not what it must be (1).
#pragma once

#include <string>

#include "base/failure.h"

namespace hri {

struct UsageError : Failure {
  explicit UsageError(const std::string& message) : Failure(message, 2) {}
};

struct FileError : Failure {
  explicit FileError(const std::string& message) : Failure(message, 1) {}
};

}  // namespace hri
