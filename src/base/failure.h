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

}  // namespace hri
