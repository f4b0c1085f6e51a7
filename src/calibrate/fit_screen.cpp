// SPDX-License-Identifier: GPL-2.0-or-later
// The fit screen: the points with their residuals, the constants, the
// warnings; ROTAKO's constants screen with the new constants; the saving.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "atomic_file.h"
#include "base/failure.h"
#include "base/unique_fd.h"
#include "calibrate/session.h"
#include "config/records.h"
#include "config/startup.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "console/colours.h"

namespace hri::calibrate {

namespace {

// Shows the fit of the session's points and acts on single keys until the user goes back or quits.
// fit_screen makes the fit, draw_fit paints it, and an inner loop reads keys against that same
// fit, so the constants on screen are the ones viewed and saved. A new guard band leaves the inner
// loop, which makes a new fit. save writes the old file's copy, then the constants, then a setup
// record where there was none, and keeps the outcome in s.saved and s.setup_missing, on which the
// quit question and later saves rely.
constexpr std::uint8_t kEsc = 27;

// Text broken into lines of at most width characters at spaces.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    const std::string word = text.substr(i, j - i);
    // The 1 counts the joining space: at width 10, "guard band" is 5 + 1 + 4 = 10 and stays on one
    // line. A word longer than width is not split but gets a line of its own, which then overruns.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space; after the last word i is size + 1, which ends the loop.
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void draw_fit(Session& s, const Fit& fit) {
  Console& con = s.con;
  con.clear_screen();
  draw_band(s);
  if (fit.refusal) {
    write_at(con, 3, 3, kLightRed, "No constants from these points:");
    int row = 5;
    for (const auto& line : wrapped(*fit.refusal, 76)) write_at(con, 3, row++, kYellow, line);
    write_at(con, 1, 25, kLightGreen, "Esc back to the jog screen");
    return;
  }
  write_at(con, 3, 3, kLightCyan,
           "The line N = command_per_degree * D + command_base, by least squares over D:");
  write_at(con, 3, 4, kLightCyan, " #  where");
  write_at(con, 31, 4, kLightCyan, "control  bearing       D  residual, degrees");
  const std::size_t n = s.points.size();
  // Rows 5 to 12 hold the latest eight points at most. With 11 points, i runs from 3 to 10 and the
  // rows are numbered 4 to 11, their places in the whole list.
  const std::size_t shown = std::min<std::size_t>(n, 8);
  for (std::size_t i = n - shown; i < n; ++i) {
    const int row = 5 + static_cast<int>(i - (n - shown));
    const CalibrationPoint& p = s.points[i];
    write_at(con, 3, row, kWhite,
             format_int(static_cast<long>(i + 1), 2) + "  " + mark_name(p.mark));
    // Read with the index of s.points, so the fit must give one entry per point in the same order.
    const Real r = fit.points[i].residual;
    write_at(con, 30, row, std::fabs(r.value()) > kFarOffDegrees ? kLightRed : kWhite,
             format_int(p.control_number, 8) + format_real(p.bearing, 9, 1) +
                 format_real(fit.points[i].d, 8, 1) + format_real(r, 10, 2));
  }
  const AzimuthConstants& k = fit.constants;
  // The guard band is held in control numbers: at 2.5 per degree, a band of 5 is shown as 2.0
  // degrees.
  const Real guard_degrees = k.guard_band / k.command_per_degree;
  write_at(con, 3, 14, kYellow,
           "command_per_degree " + format_real(k.command_per_degree, 10, 4) +
               "  control numbers per degree");
  write_at(con, 3, 15, kYellow,
           "command_base       " + format_real(k.command_base, 10, 2) +
               "  at the counter-clockwise stop (D = 0)");
  write_at(con, 3, 16, kYellow,
           "command_top        " + format_real(k.command_top, 10, 2) +
               "  at the clockwise stop (D = " + format_real(fit.travel, 0, 1) + ")");
  write_at(con, 3, 17, kYellow,
           "guard_band         " + format_real(k.guard_band, 10, 2) + "  " +
               format_real(guard_degrees, 0, 1) + " degrees beside each stop");
  write_at(con, 3, 18, kYellow,
           "ccw_stop_direction " + format_real(k.ccw_stop_direction, 10, 1) +
               "  cw_stop_direction " + format_real(k.cw_stop_direction, 0, 1) + " degrees");
  int row = 19;
  for (const auto& w : fit.warnings) {
    // Width 74 leaves room for the two-character marker, 76 columns in all like the refusal's
    // text. Lines past row 22 are dropped, because rows 23 and 24 belong to questions and
    // messages.
    const std::vector<std::string> lines = wrapped(w, 74);
    for (std::size_t j = 0; j < lines.size() && row <= 22; ++j, ++row)
      write_at(con, 3, row, kLightRed, (j == 0 ? "! " : "  ") + lines[j]);
  }
  write_at(con, 1, 25, kLightGreen,
           "V ROTAKO's screen   S save   G guard band   Esc back to the jog screen   Q quit");
}

// The whole file as it is, to keep beside the new one.
std::optional<std::string> file_bytes(const std::filesystem::path& path) {
  StationFileRules rules;
  rules.write_protected_is_missing = false;
  auto opened = open_station_file(path, rules);
  auto* file = std::get_if<OpenStationFile>(&opened);
  if (file == nullptr) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(file->status.st_size), '\0');
  const long got = read_all(file->fd.get(), bytes.data(), bytes.size());
  if (got < 0) return std::nullopt;
  // A read shorter than the status promised is cut to what came, so no zero padding gets into the
  // copy.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// The view points into bytes and copies nothing. The callers pass a temporary, which lives to the
// end of the full expression and so through the whole write call.
template <std::size_t N>
std::string_view as_text(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// ROTAOPAR.DTA (under the name it has, in any letter case), asked before a
// file there is replaced, the old one kept as NAME~; then ASEMTIED.DTA if
// there was none.
void save(Session& s, const Fit& fit) {
  const std::filesystem::path target = find_station_file(s.place.dir, kConstantsFileName);
  const std::string name = target.filename().string();
  struct stat there {};
  // lstat looks at the name itself, so a symbolic link counts as a file there even when what it
  // points to is gone.
  const bool exists = ::lstat(target.c_str(), &there) == 0;
  try {
    if (exists) {
      if (!ask_yes_no(s, name + " is there: replace it, the old one kept as " + name + "~ (Y/N)? "))
        return tell(s, "Not saved.", kLightRed);
      // The copy comes before the target is touched: an unreadable old file returns here and a
      // failed copy throws, and both ways the target stays as it was.
      const auto old = file_bytes(target);
      if (!old) return tell(s, name + " can't be read: not saved, it is left as it is.", kLightRed);
      write_file_atomically(target.string() + "~", *old, true, WriteWords::kCant);
    }
    write_file_atomically(target.string(), as_text(encode_constants_record(fit.constants)), exists,
                          WriteWords::kCant);
  } catch (const FileError& e) {
    return tell(s, std::string("Not saved: ") + e.what(), kLightRed);
  }
  // Set before the setup record is tried, so the constants count as saved even if that second
  // write fails.
  s.saved = true;
  std::string done = "Saved " + name + (exists ? " (the old one is " + name + "~)" : "");
  if (!s.setup_missing) return tell(s, done + ".", kLightGreen);
  // Written only where there is still none: one that came meanwhile stays.
  const std::filesystem::path setup_path = find_station_file(s.place.dir, kSetupFileName);
  if (::lstat(setup_path.c_str(), &there) == 0) {
    s.setup_missing = false;
    return tell(s, done + "; " + setup_path.filename().string() + " is there now: left as it is.",
                kLightGreen);
  }
  SetupRecord setup;
  setup.lpt_number = s.lpt_number;
  try {
    write_file_atomically(setup_path.string(), as_text(encode_setup_record(setup)), false,
                          WriteWords::kCant);
  } catch (const FileError& e) {
    // setup_missing stays true on this path, so the next save tries the setup record again.
    return tell(s, done + "; " + kSetupFileName + " not: " + e.what(), kLightRed);
  }
  s.setup_missing = false;
  tell(s, done + " and " + kSetupFileName + " (LPT" + std::to_string(s.lpt_number) + ").",
       kLightGreen);
}

}  // namespace

bool fit_screen(Session& s) {
  for (;;) {
    const Fit fit = fit_points(s);
    draw_fit(s, fit);
    for (bool redraw = false; !redraw;) {
      s.con.go_to(79, 24);
      std::uint8_t key = Console::upcase(s.con.read_key());
      // A 0 announces a second code, which must be read and dropped. In the PC's key codes Home is
      // 0 then 71, and 71 alone would pass for 'G'.
      if (key == 0) {
        s.con.read_key();
        continue;
      }
      // Esc asks nothing even with unsaved constants, since the session keeps the points.
      if (key == kEsc) return false;
      // A refused fit has no constants to view, save or scale a guard band by, so Esc is the only
      // key that works then.
      if (fit.refusal) continue;
      switch (key) {
        case 'V':
          constants_screen(s.con, fit.constants, s.place.local_time());
          redraw = true;
          break;
        case 'S':
          // No redraw is needed: the question and the messages touch only rows 23 and 24.
          save(s, fit);
          break;
        case 'G':
          if (const auto g = ask_number(s, "Guard band beside each stop, in degrees: ")) {
            if (*g < 0) {
              tell(s, "A guard band can't be negative.", kLightRed);
              break;
            }
            // Degrees become control numbers by the slope on screen: 2 degrees at 2.5 per degree
            // is stored as 5. The saved file no longer matches after this, so saved is cleared.
            s.guard_band = fit.constants.command_per_degree * Real(*g);
            s.saved = false;
            redraw = true;
          }
          break;
        case 'Q':
          if (s.saved || ask_yes_no(s, kQuitWithoutSaving)) return true;
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace hri::calibrate
