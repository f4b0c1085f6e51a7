// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace HRI_TRACE names: its file opened and a tracer on it.
#pragma once

#include <memory>
#include <string>

#include "rotorio/backends.h"

namespace hri {

// A path ending in .vcd (any letter case) gets a Value Change Dump of the
// port lines, the file written afresh; any other path the text lines,
// appended.  Only a regular file (or a path where none is yet) is taken: a
// FIFO, a device, a socket or a directory is refused, and nothing waits for
// a FIFO's reader.  Throws PortFailure naming HRI_TRACE, the path and the
// reason when the file is refused or can't be opened.
std::unique_ptr<TracingPortIo> open_trace(const std::string& path, PortIo& inner, Clock& clock,
                                          TracingPortIo::Flush flush);

// Whether the path asks for the Value Change Dump.
bool is_vcd_path(const std::string& path);

}  // namespace hri
