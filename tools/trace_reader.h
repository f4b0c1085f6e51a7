// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a text port trace line by line, in constant memory: the lines of
// rotorio/trace_line.h.
#pragma once

#include <cstdio>
#include <string>

#include "rotorio/trace_line.h"
#include "trace_errors.h"

namespace hri::trace {

class Reader {
 public:
  // name is how messages call the file.
  Reader(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
  // The next access; false at the end.  Throws TraceError naming the file
  // and the line number for a malformed line or a read error.
  bool next(Access& access);
  long line_number() const { return line_; }
  // "<name>:<line number>", how a message about the line names it.
  std::string place() const { return name_ + ":" + std::to_string(line_); }
  const std::string& name() const { return name_; }

 private:
  std::FILE* in_;
  std::string name_;
  long line_ = 0;

  [[noreturn]] void malformed() const;
};

}  // namespace hri::trace
