// SPDX-License-Identifier: GPL-2.0-or-later
#include "exerciser/dialog.h"

#include <cmath>
#include <string>

#include "console/colours.h"
#include "console/fixed_texts.h"

namespace hri {

namespace {

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

bool is_yes_or_no(std::uint8_t answer) { return answer == 'K' || answer == 'E'; }

// The texts under the band, in yellow on black, spaces written as the
// screen shows them: the second text runs on with spaces over the end of
// row 10 into row 11.
constexpr FixedText kTitleTexts[] = {
    {3, 8, kYellow, "Ohjaa antennien suuntaa ohjelmien SELKAMO.EXE ja VIRTALO.EXE ohjausosalla"},
    {5, 10, kYellow,
     "Käyttää ohjaustiedostoa ROTAOPAR.DTA, mutta ei siinä olevaa ohjauksen"
     "                  "
     " kulmakynnystä t.s. suuntamuutosta, jonka ylitys vasta"},
    {1, 12, kYellow, "                            käynnistää ohjauksen"},
    {28, 14, kYellow, "Rinnakkaisportti  Lpt"},
};

void title_screen(ExerciserState& s, Console& con, RotorPort& port) {
  con.text_mode();
  con.clear_screen();

  // Row 4: a light grey band from column 1 to 77, the title in white on
  // blue in its middle.  The band's first part keeps the starting text
  // colour; the backgrounds are given as 15 and 9, which show light grey
  // and blue.
  con.text_background(kWhite);
  con.go_to(1, 4);
  con.write(spaces(31));
  con.text_color(kWhite);
  con.text_background(kLightBlue);
  con.go_to(32, 4);
  con.write(" * ROTAKO * ");
  con.text_color(kWhite);
  con.text_background(kWhite);
  con.write(spaces(34));

  con.text_background(kBlack);
  con.go_to(28, 5);
  con.write("Versio 07.09.92 ORMIK");

  write_texts(con, kTitleTexts);
  con.write_int(s.lpt_number, 1);

  port.choose_port_set(s.lpt_number);

  con.go_to(79, 24);
  con.read_key();
  con.clear_screen();
}

// Repeats the control cycle in detection mode until the interface's
// automatic azimuth control answers a sweep.
void detection_wait(ExerciserState& s, Console& con, RotorPort& port) {
  s.detection_mode = true;
  s.detection_text.clear();
  do {
    control_cycle(s, con, port);
    if (s.detection_text.empty()) {
      con.go_to(1, 10);
      con.clear_to_eol();
      con.write("Kytke Az-automaattiohjaus !");
      // While sweep inhibit holds the sweep off, the next round waits one
      // polling period instead of asking the port again at once.
      if (s.sweep_values_written == 0) con.delay(400);
    }
  } while (s.detection_text != "AZ");
  s.detection_mode = false;
}

void ask_start_direction(ExerciserState& s, Console& con) {
  con.go_to(1, 10);
  con.write("Ohjauksen aloitussuunta (0...360 astetta) ? ");
  s.start_direction = con.read_real();
  con.read_rest_of_line();
}

void ask_control_range(ExerciserState& s, Console& con) {
  con.go_to(1, 12);
  con.write("Ohjausalue asteissa (+ tai -) lähtien aloitussuunnasta ? ");
  s.control_range = con.read_real();
  con.read_rest_of_line();

  con.go_to(1, 12);
  con.clear_to_eol();
  con.write("Ohjausalue ");
  con.write_real(s.start_direction, 3, 0);
  con.write(" ... ");
  con.write_real(s.start_direction + s.control_range, 3, 0);
  con.write(" astetta");
}

void read_step(ExerciserState& s, Console& con) {
  con.write("Kulma muuttuu portain. Porras asteissa ? ");
  s.step = abs(con.read_real());
  con.read_rest_of_line();
}

// A step of 0 would never cover a control range other than 0: the question
// comes again on its cleared row.
void ask_step(ExerciserState& s, Console& con) {
  con.go_to(1, 14);
  read_step(s, con);
  while (s.step == 0 && s.control_range != 0) {
    con.go_to(1, 14);
    con.clear_to_eol();
    read_step(s, con);
  }
}

// The correction question on its row until the key is K or E; gives it.
std::uint8_t ask_correction_change(const ExerciserState& s, Console& con, int row) {
  std::uint8_t answer = 0;
  do {
    con.go_to(1, row);
    con.write("Suuntakorjaus nyt ");
    con.write_real(s.direction_correction, 3, 1);
    con.write(" Muutetaan k/e ? ");
    answer = Console::upcase(con.read_key());
  } while (!is_yes_or_no(answer));
  return answer;
}

// The rest of a correction's input line is left for the next number read.
void ask_first_correction(ExerciserState& s, Console& con) {
  if (ask_correction_change(s, con, 16) == 'K') {
    con.go_to(1, 16);
    con.clear_to_eol();
    con.write("Suuntakorjaus (+ tai -) ? ");
    s.direction_correction = con.read_real();
  }
}

void ask_next_correction(ExerciserState& s, Console& con) {
  if (ask_correction_change(s, con, 14) == 'K') {
    con.go_to(1, 14);
    con.clear_to_eol();
    con.write("Suuntakorjaus ? ");
    s.direction_correction = con.read_real();
  }
}

// Into 0 <= direction < 360: a negative direction is raised by whole turns
// until it is 0 or more, then the fraction of a turn is kept.  The whole
// turns are added at once (fmod is exact), which gives what adding 360 turn
// by turn gives, without the hours that takes for a start typed as -1e15, or
// the endless loop once 360 is below the value's last digit.
Real normalised(Real direction) {
  if (direction < 0) {
    direction = Real(std::fmod(direction.value(), 360.0L));
    if (direction < 0) direction = direction + 360;
    if (direction == 0) direction = 0;  // +0, as the additions give
  }
  return frac_part(direction / 360) * 360;
}

void sweep_questions(ExerciserState& s, Console& con) {
  con.clear_screen();
  s.accumulated_travel = 0;
  s.wanted_direction = 0;
  s.direction_correction = 0;
  ask_start_direction(s, con);
  ask_control_range(s, con);
  ask_step(s, con);
  ask_first_correction(s, con);
  con.clear_screen();
}

void stepping(ExerciserState& s, Console& con, RotorPort& port) {
  s.start_direction = normalised(s.start_direction);
  // The first pass undoes this, so the first cycle runs at the start direction.
  if (s.control_range > 0) {
    s.wanted_direction = s.start_direction - s.step;
  } else {
    s.wanted_direction = s.start_direction + s.step;
  }
  do {
    s.accumulated_travel = s.accumulated_travel + s.step;
    if (s.control_range > 0) {
      s.wanted_direction = s.wanted_direction + s.step;
    } else {
      s.wanted_direction = s.wanted_direction - s.step;
    }
    s.wanted_direction = normalised(s.wanted_direction);
    control_cycle(s, con, port);
    if (abs(s.accumulated_travel) < abs(s.control_range)) ask_next_correction(s, con);
    con.go_to(1, 14);
    con.clear_to_eol();
  } while (abs(s.accumulated_travel) < abs(s.control_range));
}

bool ask_restart(Console& con) {
  std::uint8_t answer = 0;
  do {
    con.go_to(1, 16);
    con.write("Uudelleen alusta ? ");
    answer = Console::upcase(con.read_key());
  } while (!is_yes_or_no(answer));
  con.clear_screen();
  return answer == 'K';
}

}  // namespace

void exerciser_dialog(ExerciserState& s, Console& con, RotorPort& port) {
  title_screen(s, con, port);
  detection_wait(s, con, port);
  do {
    sweep_questions(s, con);
    stepping(s, con, port);
  } while (ask_restart(con));
  con.halt(0);
}

void rotako(Console& con, RotorPort& port, const std::filesystem::path& dir) {
  StationConfig config = configuration_startup(con, dir);
  ExerciserState s;
  s.constants = config.constants;
  s.lpt_number = config.setup.lpt_number;
  exerciser_dialog(s, con, port);
}

}  // namespace hri
