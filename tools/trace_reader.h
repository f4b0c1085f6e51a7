// Reads a text port trace line by line, in constant memory:
// "<seconds, 6 decimals> <in|out> 0x<address, 3 hex> 0x<value, 2 hex>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "trace_errors.h"

namespace hri::trace {

// Seconds a trace line can give (more than 30 years): times on a time line
// of runs one after another in nanoseconds still fit in 63 bits.
inline constexpr std::int64_t kLongestRun = 1'000'000'000;

struct Access {
  std::int64_t micros = 0;  // microseconds since the program started
  bool is_out = false;
  std::uint16_t address = 0;
  std::uint8_t value = 0;
};

// Parses one line (without its '\n'); false when it isn't a trace line.
bool parse_line(const char* text, std::size_t size, Access& access);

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
};

// "12.345678": the trace's own way of writing a time.
std::string format_micros(std::int64_t micros);

}  // namespace hri::trace
