// SPDX-License-Identifier: GPL-2.0-or-later
// The line of the text port trace: what HRI_TRACE writes for every port
// access and what hri-trace reads back.  One line per access:
//
//   <seconds>.<6 digits> <in|out> 0x<address, 3 hex digits> 0x<value, 2 hex digits>
//
// e.g. "0.000123 out 0x37a 0x0c": the time since the program started, in
// seconds with six decimals (at most kLongestRun seconds), "in" for a read or
// "out" for a write, the I/O address and the byte, in lower-case hexadecimal.
// Nothing else is on the line; it ends with '\n'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hri::trace {

// Seconds a trace line can give (more than 30 years): times on a time line
// of runs one after another in nanoseconds still fit in 63 bits.
inline constexpr std::int64_t kLongestRun = 1'000'000'000;
inline constexpr std::int64_t kLongestRunMicros = kLongestRun * 1'000'000 + 999'999;

// Longer than any trace line: such a line is malformed, whatever follows.
inline constexpr std::size_t kLongestLine = 64;

// The form of the line, for messages that refuse one.
inline constexpr const char* kLineForm =
    "<seconds>.<6 digits> <in|out> 0x<3 hex digits> 0x<2 hex digits>";

struct Access {
  std::int64_t micros = 0;  // microseconds since the program started, 0..kLongestRunMicros
  bool is_out = false;
  std::uint16_t address = 0;
  std::uint8_t value = 0;
};

// The line of access, '\n' included, appended to out.
void append_line(std::string& out, const Access& access);

// Parses one line (without its '\n'); false when it isn't a trace line.
bool parse_line(const char* text, std::size_t size, Access& access);

// "12.345678": the trace's own way of writing a time.
std::string format_micros(std::int64_t micros);

}  // namespace hri::trace
