// SPDX-License-Identifier: GPL-2.0-or-later
// `hri-trace vcd`: a text port trace as a Value Change Dump, in one pass.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "trace_reader.h"

namespace hri::trace {

// What a VCD written holds: where its time line ends (in the VCD's ticks)
// and which port sets its accesses reach, LPT1 first.
struct VcdSpan {
  std::int64_t end_ticks = 0;
  std::array<bool, 2> sets{};
};

// Writes what reader gives to out.  A trace that goes back in time holds a
// further run of a program (HRI_TRACE appends): it follows the run before,
// every line unknown at its start.  Throws TraceError for a malformed line,
// an address in neither port set, or a write error.
VcdSpan write_vcd(Reader& reader, std::FILE* out, std::string_view version);

}  // namespace hri::trace
