// SPDX-License-Identifier: GPL-2.0-or-later
// A fault that ends the program: the message for the user and the exit code
// to end with.  It is thrown where the fault is found; the program's entry
// prints the message on stderr (after restoring the terminal) and returns
// the code.
#pragma once

#include <stdexcept>
#include <string>

namespace hri {

class Failure : public std::runtime_error {
 public:
  explicit Failure(std::string message, int exit_code = 2)
      : std::runtime_error(message), exit_code_(exit_code) {}

  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// A command line that can't be taken: exit code 2 (the entry adds the way
// to the help).
struct UsageError : Failure {
  explicit UsageError(const std::string& message) : Failure(message, 2) {}
};

// A file that can't be read or written, or is not what it must be: exit
// code 1.
struct FileError : Failure {
  explicit FileError(const std::string& message) : Failure(message, 1) {}
};

}  // namespace hri
