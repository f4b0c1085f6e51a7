// SPDX-License-Identifier: GPL-2.0-or-later
// How the port trace writes the accesses it sees: as text lines, or as a
// Value Change Dump.  A format appends to the trace's pending text; the
// tracer decides when that text reaches the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hri {

class TraceFormat {
 public:
  virtual ~TraceFormat() = default;
  // What comes before the first access (a VCD's declarations).
  virtual void start(std::string& /*out*/) {}
  // One access, at t seconds since the start, once the back end made it.
  virtual void access(std::string& out, double t, bool is_out, std::uint16_t address,
                      std::uint8_t value) = 0;
  // The trace is written out now, at t: what the file holds lasts until t.
  virtual void reached(std::string& /*out*/, double /*t*/) {}
};

// One line per access, as rotorio/trace_line.h writes it.
std::unique_ptr<TraceFormat> text_trace_format();

}  // namespace hri
