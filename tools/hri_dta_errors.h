// How hri-dta's commands fail, both a Failure: a bad command line (exit
// code 2, with a pointer to the command's --help) or a file that can't be
// read or written (exit code 1).
#pragma once

#include <string>

#include "base/failure.h"

namespace hri::dta {

struct UsageError : Failure {
  explicit UsageError(const std::string& message) : Failure(message, 2) {}
};

struct FileError : Failure {
  explicit FileError(const std::string& message) : Failure(message, 1) {}
};

}  // namespace hri::dta
