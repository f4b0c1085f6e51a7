// SPDX-License-Identifier: GPL-2.0-or-later
#include "calibrate/session.h"

#include <charconv>
#include <cmath>
#include <string>

#include "console/colours.h"

namespace hri::calibrate {

namespace {

// Gives the screens their drawing, messages and questions, and makes the fit from the session.
// Questions use row 23 and read keys until there is a usable answer or the user backs out;
// messages use row 24, so a complaint about an answer can stand while the question is asked again.
constexpr std::uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kDelete = 127;

}  // namespace

void write_at(Console& con, int col, int row, int colour, std::string_view text) {
  con.go_to(col, row);
  con.text_color(colour);
  con.write(text);
}

void clear_row(Console& con, int row) {
  con.go_to(1, row);
  con.clear_to_eol();
}

void draw_band(Session& s) {
  Console& con = s.con;
  con.go_to(1, 1);
  con.text_background(kBlue);
  con.text_color(kWhite);
  std::string band = " hri-calibrate: ROTAKO's azimuth constants from the antenna itself";
  const std::string port = s.lpt_number == 0 ? "" : "LPT" + std::to_string(s.lpt_number) + " ";
  // The text is padded to what the port leaves of 80 columns: "LPT1 " takes 5, so band becomes 75
  // long and the port ends at the right edge.
  band.resize(80 - port.size(), ' ');
  con.write(band + port);
  con.text_background(kBlack);
}

void tell(Session& s, std::string_view text, int colour) {
  clear_row(s.con, 24);
  // A long message, such as one with a file error in it, is cut to keep clear of column 80.
  write_at(s.con, 1, 24, colour, text.substr(0, 79));
}

std::optional<double> ask_number(Session& s, std::string_view prompt) {
  Console& con = s.con;
  std::string text;
  for (;;) {
    clear_row(con, 23);
    write_at(con, 1, 23, kYellow, prompt);
    con.write(text);
    std::uint8_t key = con.read_key();
    if (key == 0) {
      con.read_key();  // a cursor or function key: not part of a number
      continue;
    }
    if (key == kEsc) break;
    // Terminals differ in sending 8 or 127 for the Backspace key, so both delete.
    if ((key == kBackspace || key == kDelete) && !text.empty()) text.pop_back();
    if (key >= '0' && key <= '9' && text.size() < 12) text += static_cast<char>(key);
    if ((key == '-' || key == '+' || key == '.') && text.size() < 12)
      text += static_cast<char>(key);
    if (key != kEnter) continue;
    if (text.empty()) break;
    double v = 0;
    // from_chars takes a leading minus but no plus, so a plus is stepped over.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), v);
    // from_chars succeeds on a valid beginning: "1-2" gives 1 and stops at the '-'. Comparing end
    // with the end of the text turns such input down.
    if (error == std::errc() && end == text.data() + text.size() && std::isfinite(v)) {
      clear_row(con, 23);
      return v;
    }
    tell(s, "'" + text + "' is no number: type it like 12, -3 or 181.5", kLightRed);
    text.clear();
  }
  clear_row(con, 23);
  return std::nullopt;
}

bool ask_yes_no(Session& s, std::string_view question) {
  Console& con = s.con;
  clear_row(con, 23);
  write_at(con, 1, 23, kYellow, question);
  for (;;) {
    const std::uint8_t key = Console::upcase(con.read_key());
    if (key == 0) {
      con.read_key();
      continue;
    }
    if (key == 'Y' || key == 'N' || key == kEsc) {
      clear_row(con, 23);
      return key == 'Y';
    }
  }
}

const char* mark_name(PointMark mark) {
  switch (mark) {
    case PointMark::kCcwStop:
      return "counter-clockwise stop";
    case PointMark::kCwStop:
      return "clockwise stop";
    case PointMark::kFurther:
      break;
  }
  return "point";
}

Fit fit_points(const Session& s) {
  FitRequest r;
  r.points = s.points;
  for (const auto& p : s.points) {
    // If several points carry the same stop mark, the bearing of the last one counts.
    if (p.mark == PointMark::kCcwStop) r.ccw_stop = p.bearing;
    if (p.mark == PointMark::kCwStop) r.cw_stop = p.bearing;
  }
  r.guard_band = s.guard_band;
  return fit_constants(r);
}

}  // namespace hri::calibrate
