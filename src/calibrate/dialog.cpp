// SPDX-License-Identifier: GPL-2.0-or-later
#include "calibrate/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "calibrate/session.h"
#include "config/records.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "console/colours.h"
#include "rotorio/card.h"

namespace hri {

namespace calibrate {

namespace {

// Leads the user through a calibration at the console, with one Session carrying the port number,
// the latched control number, the points and the saved flag from step to step. The port must be
// chosen first, because the detection sweep selects its port set by that number. The sweep in turn
// sets the control number and the time from which the jog screen starts. After that the jog screen
// and the fit screen alternate, the points staying in the Session, until the user quits or the fit
// screen reports that the dialog is done.
constexpr std::uint8_t kEsc = 27;
// Second bytes of the special keys: read_key() gives 0 first and one of these on the next call.
constexpr std::uint8_t kLeft = 75, kRight = 77, kUp = 72, kDown = 80, kPageUp = 73, kPageDown = 81;

std::string fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

namespace {

// --------------------------------------------------------------- the port

// The port from ASEMTIED.DTA when it can be read; otherwise asked, and the
// file saved with the constants when there was none at all.
void choose_port(Session& s) {
  Console& con = s.con;
  con.text_mode();
  s.lpt_number = 0;
  draw_band(s);
  write_at(con, 3, 3, kYellow,
           "Finds the azimuth constants of ROTAOPAR.DTA from the antenna itself: you turn");
  write_at(con, 3, 4, kYellow,
           "the rotor by the direction card's control number, read the bearing on the");
  write_at(con, 3, 5, kYellow,
           "rotor's indicator, and mark points; a straight line through them gives the");
  write_at(con, 3, 6, kYellow, "constants.  Nothing is written until you save.");

  StationFileRules rules;
  rules.write_protected_is_missing = false;  // only read here
  auto read = read_station_file(s.place.dir, kSetupFileName, kSetupRecordSize, rules);
  if (auto* file = std::get_if<StationFile>(&read)) {
    // Any stored number other than 1 counts as LPT2, so lpt_number is 1 or 2 from here on.
    s.lpt_number = decode_setup_record(file->record.data()).lpt_number == 1 ? 1 : 2;
    write_at(
        con, 3, 8, kLightCyan,
        "Port: LPT" + std::to_string(s.lpt_number) + ", from " + file->path.filename().string());
    draw_band(s);
    return;
  }
  const auto& failure = std::get<StationFileFailure>(read);
  // Only a missing file sets this flag. A file that is there but can't be used is left alone, and
  // the port typed below then serves this run only.
  s.setup_missing = failure.problem == StationFileProblem::kMissing;
  write_at(con, 3, 8, kLightCyan,
           std::string(kSetupFileName) + ": " + describe(failure) +
               (s.setup_missing ? "; it is saved with the constants." : "; it is left as it is."));
  write_at(con, 3, 10, kYellow, "Which port is the interface on: 1 (LPT1) or 2 (LPT2)? ");
  for (;;) {
    const std::uint8_t key = con.read_key();
    if (key == '1' || key == '2') {
      s.lpt_number = static_cast<std::int16_t>(key - '0');
      con.write(std::string(1, static_cast<char>(key)));
      break;
    }
    if (key == kEsc) con.halt(0);
    // Takes the second byte of a special key, which could otherwise pass for an answer on the next
    // round.
    if (key == 0) con.read_key();
  }
  draw_band(s);
}

// ---------------------------------------------------------- the detection

// ROTAKO's detection sweep on the direction card until the automatic
// azimuth control answers; says why it does not.  The value that answered
// stays latched: the rotor is there.
void detection_wait(Session& s) {
  Console& con = s.con;
  s.port.choose_port_set(s.lpt_number);
  write_at(con, 3, 12, kYellow,
           "Looking for the automatic azimuth control (the detection sweep, as ROTAKO");
  write_at(con, 3, 13, kYellow, "does it) ...   Esc quits.");
  for (;;) {
    std::string text;
    const int written = s.port.detection_sweep(kDirectionCard, text);
    if (text == "AZ") {
      // The sweep returns how many numbers it wrote, and they start at 0: an answer after 5 writes
      // leaves 4 latched.
      s.latched = written - 1;
      s.latched_at = con.clock().now();
      return;
    }
    // Tested first, because with nothing written the sweep has tried nothing, and the other two
    // messages would blame the wrong thing.
    if (written == 0)
      tell(s, "Sweep inhibit is on: the interface holds the sweep off.  Switch it off.", kLightRed);
    else if (s.port.read_control_present() == 0)
      tell(s, "No interface: control present reads 0.  Check the cable, power and port.",
           kLightRed);
    else
      tell(s, "The control does not answer: switch the automatic azimuth control (Az) on.",
           kLightRed);
    // Inhibited, the next round waits a while; a sweep took its own time.
    if (con.key_within(written == 0 ? 400 : 1)) {
      const std::uint8_t key = con.read_key();
      if (key == kEsc) con.halt(0);
      if (key == 0) con.read_key();
    }
  }
}

// ------------------------------------------------------------ the jogging

void latch(Session& s, int number) {
  // Steps from the jog keys may overshoot the card's byte: +10 from 250 latches 255, and -10 from
  // 4 latches 0.
  number = std::clamp(number, 0, 255);
  s.port.strobed_write(kDirectionCard, static_cast<std::int16_t>(number));
  // Kept in step with the card, since the next jog step, a marked point and the time on display
  // all start from these two values.
  s.latched = number;
  s.latched_at = s.con.clock().now();
}

void draw_points(Session& s, int first_row, int rows) {
  Console& con = s.con;
  for (int r = first_row; r < first_row + rows; ++r) clear_row(con, r);
  const std::size_t n = s.points.size();
  // Only the newest points fit. With 12 points and 10 rows the loop starts at i = 2, so the list
  // shows numbers 3 to 12. The numbers are positions in the whole list, the same ones
  // remove_point() takes, so a point that has scrolled off can still be removed.
  const std::size_t shown = std::min<std::size_t>(n, static_cast<std::size_t>(rows));
  for (std::size_t i = n - shown; i < n; ++i) {
    const CalibrationPoint& p = s.points[i];
    const int row = first_row + static_cast<int>(i - (n - shown));
    write_at(con, 3, row, kWhite,
             format_int(static_cast<long>(i + 1), 2) + "  " + mark_name(p.mark));
    write_at(con, 32, row, kWhite,
             format_int(p.control_number, 5) + "   " + format_real(p.bearing, 7, 1));
  }
  if (n == 0) write_at(con, 3, first_row, kLightGrey, "(none yet)");
}

void draw_jog_screen(Session& s) {
  Console& con = s.con;
  con.clear_screen();
  draw_band(s);
  write_at(con, 3, 6, kLightGreen,
           "Right/Left +1/-1    Up/Down or PgUp/PgDn +10/-10    N type a number");
  write_at(con, 3, 7, kLightGreen,
           "A this is the counter-clockwise stop    C this is the clockwise stop");
  write_at(con, 3, 8, kLightGreen, "P mark a further point    R remove a point    F fit    Q quit");
  write_at(con, 3, 10, kLightCyan,
           "Points, each marked with the rotor ready, at the indicator's bearing:");
  write_at(con, 3, 11, kLightCyan, " #  where");
  write_at(con, 30, 11, kLightCyan, "control   bearing");
  // Rows 12 to 21; jog_screen() redraws the same area after a key, so the two calls must agree.
  draw_points(s, 12, 10);
}

// Rows 3 and 4: the control number latched, and whether the rotor is there.
void show_rotor(Session& s, bool ready, bool present) {
  Console& con = s.con;
  clear_row(con, 3);
  write_at(con, 3, 3, kYellow, "Control number latched: ");
  con.text_color(kWhite);
  con.write_int(s.latched, 3);
  clear_row(con, 4);
  const std::string since = fixed(con.clock().now() - s.latched_at, 1) + " s since the latch";
  if (!present)
    write_at(con, 3, 4, kLightRed, "No control: control present reads 0 (" + since + ")");
  else if (ready)
    write_at(con, 3, 4, kLightGreen, "Ready: the rotor is there, " + since);
  else
    write_at(con, 3, 4, kLightCyan, "Moving, " + since);
  con.go_to(79, 24);
}

void mark(Session& s, PointMark mark, bool ready) {
  // The caller passes the state read at the start of its round. While the rotor is still turning,
  // the indicator's bearing does not belong to the latched number, and such a pair would bend the
  // fitted line.
  if (!ready) {
    tell(s, "Wait until the rotor is ready: a point is where the rotor stands.", kLightRed);
    return;
  }
  const std::string what = mark == PointMark::kFurther ? "this point" : mark_name(mark);
  const auto bearing = ask_number(s, "Bearing the indicator shows at " + what + ", degrees: ");
  // A cancelled question leaves the points and the saved flag as they were.
  if (!bearing) return;
  // Each stop has at most one point, so marking it again replaces the earlier reading. The new one
  // goes to the end of the list, which moves the numbers of the points after the old one down by
  // one. Further points may be as many as the user likes.
  if (mark != PointMark::kFurther) {
    const auto old = std::find_if(s.points.begin(), s.points.end(),
                                  [&](const CalibrationPoint& p) { return p.mark == mark; });
    if (old != s.points.end()) s.points.erase(old);
  }
  s.points.push_back({s.latched, Real(*bearing), mark});
  // The points no longer match what was saved, so quitting has to ask again.
  s.saved = false;
  tell(s,
       "Marked: control number " + std::to_string(s.latched) + " at " + fixed(*bearing, 1) +
           " degrees.",
       kLightGreen);
}

void remove_point(Session& s) {
  if (s.points.empty()) return tell(s, "There is no point to remove.", kLightRed);
  const auto n =
      ask_number(s, "Remove point number (1.." + std::to_string(s.points.size()) + "): ");
  if (!n) return;
  // Checked while still a double, so that a fraction such as 2.5 is refused and not cut down to
  // point 2 by the cast below.
  if (*n < 1 || *n > static_cast<double>(s.points.size()) || *n != std::floor(*n))
    return tell(s, "There is no point " + fixed(*n, 0) + ".", kLightRed);
  // Point numbers start at 1 and vector positions at 0: point 3 is begin() + 2.
  s.points.erase(s.points.begin() + static_cast<long>(*n) - 1);
  s.saved = false;
  tell(s, "Point " + fixed(*n, 0) + " removed.", kLightGreen);
}

bool has_mark(const Session& s, PointMark mark) {
  return std::any_of(s.points.begin(), s.points.end(),
                     [&](const CalibrationPoint& p) { return p.mark == mark; });
}

enum class JogEnd { kFit, kQuit };

// The jog screen until the user fits or quits.  Between keys the status is
// read every kStatusPollMs: a key is answered at once, and the rotor's
// state is never waited for.
JogEnd jog_screen(Session& s) {
  draw_jog_screen(s);
  for (;;) {
    const bool present = s.port.read_control_present() == 1;
    const bool ready = s.port.read_control_ready() == 1;
    show_rotor(s, ready, present);
    // With no key the loop goes round and only rows 3 and 4 are refreshed, which keeps the state
    // and the seconds since the latch current.
    if (!s.con.key_within(kStatusPollMs)) continue;
    std::uint8_t key = Console::upcase(s.con.read_key());
    // The second byte gets its own variable because it can equal a letter: Down is 80, which is
    // also 'P', and PgDn is 81, which is also 'Q'. In key it would mark a point or quit.
    int scan = -1;
    if (key == 0) scan = s.con.read_key();
    int step = 0;
    if (scan == kRight || key == '+') step = 1;
    if (scan == kLeft || key == '-') step = -1;
    if (scan == kUp || scan == kPageUp) step = 10;
    if (scan == kDown || scan == kPageDown) step = -10;
    if (step != 0) {
      latch(s, s.latched + step);
      // A step changes no point, so the list is not redrawn.
      continue;
    }
    switch (key) {
      case 'N':
        if (const auto n = ask_number(s, "Control number to latch (0..255): ")) {
          // The range is tested before rounding, so 12.6 latches 13 while 255.2 is refused and not
          // rounded into range.
          if (*n >= 0 && *n <= 255)
            latch(s, static_cast<int>(std::lround(*n)));
          else
            tell(s, "A control number is 0..255.", kLightRed);
        }
        break;
      case 'A':
        mark(s, PointMark::kCcwStop, ready);
        break;
      case 'C':
        mark(s, PointMark::kCwStop, ready);
        break;
      case 'P':
        mark(s, PointMark::kFurther, ready);
        break;
      case 'R':
        remove_point(s);
        break;
      case 'F':
        // The travel and the zero of the bearing scale come from the two stops, so further points
        // alone can't be fitted, however many there are.
        if (!has_mark(s, PointMark::kCcwStop) || !has_mark(s, PointMark::kCwStop)) {
          tell(s, "Mark both stops first (A and C): they are ROTAKO's reference.", kLightRed);
          break;
        }
        return JogEnd::kFit;
      case 'Q':
      case kEsc:
        // The tests run left to right, so the question appears only when there are points and they
        // are unsaved. Answering no stays on this screen.
        if (s.saved || s.points.empty() || ask_yes_no(s, kQuitWithoutSaving)) return JogEnd::kQuit;
        break;
      default:
        break;
    }
    // The keys above may have changed the list.
    draw_points(s, 12, 10);
  }
}

}  // namespace

}  // namespace calibrate

void calibrate_dialog(Console& con, RotorPort& port, const CalibrationPlace& place) {
  calibrate::Session s{con, port, place};
  calibrate::choose_port(s);
  calibrate::detection_wait(s);
  for (;;) {
    // Both results can end the loop; a false from the fit screen returns to jogging with the
    // points kept, so more can be added or a bad one removed.
    if (calibrate::jog_screen(s) == calibrate::JogEnd::kQuit) break;
    if (calibrate::fit_screen(s)) break;
  }
  con.clear_screen();
  calibrate::draw_band(s);
  con.go_to(1, 3);
  con.text_color(kYellow);
  con.write(s.saved ? "The constants are saved." : "Nothing was saved.");
  con.go_to(1, 4);
}

}  // namespace hri
