// How hri-dta's commands fail: a bad command line (exit code 2, with a
// pointer to the command's --help) or a file that can't be read or written
// (exit code 1).
#pragma once

#include <string>

namespace hri::dta {

struct UsageError {
  std::string message;
};

struct Failure {
  std::string message;
};

}  // namespace hri::dta
