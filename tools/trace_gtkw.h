// SPDX-License-Identifier: GPL-2.0-or-later
// `hri-trace vcd --gtkw`: a GTKWave save file for the VCD, so that
// `gtkwave trace.vcd trace.gtkw` opens on the lines that matter, the whole
// trace in view.
#pragma once

#include <string>
#include <string_view>

#include "trace_vcd.h"

namespace hri::trace {

// The window GTKWave opens, in pixels, and the width of its names column.
inline constexpr int kGtkwWidth = 1200;
inline constexpr int kGtkwHeight = 400;
inline constexpr int kGtkwNamesWidth = 200;

// The save file's text for the VCD at vcd_path, which holds span: for each
// port set the trace reaches (LPT1 when it reaches none) its data bus,
// strobe, card select and status lines, and the zoom
// that shows the whole time line in a window of the size above.  vcd_path
// and gtkw_path are written as given: absolute, GTKWave finds the dump
// again from a save file that was moved along with it.
std::string gtkw_save_file(const std::string& vcd_path, const std::string& gtkw_path,
                           const VcdSpan& span, std::string_view version);

}  // namespace hri::trace
