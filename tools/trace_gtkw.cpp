// SPDX-License-Identifier: GPL-2.0-or-later
#include "trace_gtkw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rotorio/vcd.h"

namespace hri::trace {

namespace {

// GTKWave's zoom Z shows 2^-Z / 200 ticks per pixel.  The time line is
// fitted into a little less than the wave pane of the window (the window
// less the names column and the pane's borders), so that its end shows.
constexpr double kTicksPerPixelAtZoom0 = 1.0 / 200.0;
constexpr int kWavePixels = kGtkwWidth - kGtkwNamesWidth - 100;
// A time line shorter than a microsecond is shown as one.
constexpr double kShortestView = 1000;

// Zoom and marker, then the 26 named markers: none set.
std::string zoom_line(double ticks) {
  const double zoom = -std::log2(ticks / kWavePixels / kTicksPerPixelAtZoom0);
  char text[32];
  std::snprintf(text, sizeof text, "*%.6f -1", zoom);
  std::string line = text;
  for (int i = 0; i < 26; ++i) line += " -1";
  return line + "\n";
}

// GTKWave's flags for the rows that follow: a value in binary,
// right-justified (what it gives a line and a real alike).
constexpr const char* kValueRows = "@28\n";

}  // namespace

std::string gtkw_save_file(const std::string& vcd_path, const std::string& gtkw_path,
                           const VcdSpan& span, std::string_view version) {
  std::string text = "[*] GTKWave save file written by ";
  text += version;
  text += ": the port lines, the whole trace in view\n";
  text += "[dumpfile] \"" + vcd_path + "\"\n";
  text += "[savefile] \"" + gtkw_path + "\"\n";
  text += "[timestart] 0\n";
  text += "[size] " + std::to_string(kGtkwWidth) + " " + std::to_string(kGtkwHeight) + "\n";
  text += "[pos] -1 -1\n";
  text += zoom_line(std::max(static_cast<double>(span.end_ticks), kShortestView));
  text += "[sst_expanded] 0\n";
  text += "[signals_width] " + std::to_string(kGtkwNamesWidth) + "\n";
  const bool none = !span.sets[0] && !span.sets[1];
  for (const auto set : {PortRegister::Set::kLpt1, PortRegister::Set::kLpt2}) {
    if (!span.sets[static_cast<std::size_t>(set)] && !(none && set == PortRegister::Set::kLpt1))
      continue;
    text += kValueRows;
    for (const std::string& name : vcd::viewed_variables(set)) text += name + "\n";
  }
  return text;
}

}  // namespace hri::trace
