// An output file that appears whole or not at all: written to a temporary
// file beside it, renamed onto its name once complete, removed on failure.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace hri::trace {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AtomicOutput {
 public:
  // Throws OutputError when the temporary file can't be made.
  explicit AtomicOutput(std::string target);
  ~AtomicOutput();  // removes the temporary file unless committed
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  std::FILE* file() { return file_; }
  // Writes it out and gives it its name, replacing a file of that name only
  // when replace is set.  Throws OutputError (the temporary file removed).
  void commit(bool replace);

 private:
  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;

  [[noreturn]] void fail(const std::string& what);
};

}  // namespace hri::trace
