// SPDX-License-Identifier: GPL-2.0-or-later
#include "exerciser/control_cycle.h"

#include <string>

#include "rotorio/card.h"

namespace hri {

namespace {

// Takes the direction card through one pass, drawing on the console as it goes. The card is
// selected first; detection mode then stores its sweep results in the state and returns. Otherwise
// control present is tested before the number is computed or latched, and the ready signal is
// polled after the write.
void park_cursor(Console& con) { con.go_to(79, 24); }

void show_value(Console& con, int row, const char* label, Real value) {
  con.go_to(1, row);
  con.write(label);
  con.write_real(value, 5, 1);
}

}  // namespace

void control_cycle(ExerciserState& s, Console& con, RotorPort& port) {
  port.select_card(kDirectionCard);

  if (s.detection_mode) {
    s.detection_text.clear();
    s.sweep_values_written = port.detection_sweep(kDirectionCard, s.detection_text);
    return;
  }

  Real corrected_direction = s.wanted_direction + s.direction_correction;

  if (port.read_control_present() == 0) {
    con.go_to(14, 24);
    con.write(std::string(31, ' '));
    con.go_to(14, 25);
    // Text and padding make 31 columns, the width blanked on the row above.
    con.write("Suunta: Ei ohjausta" + std::string(12, ' '));
    // halt() throws, so nothing below runs.
    con.halt(0);
  }

  Real number = control_number(s.constants, corrected_direction);

  show_value(con, 3, "Suunta + suuntakorjaus= ", corrected_direction);
  show_value(con, 4, "Suunta ilman korjausta= ", s.wanted_direction);
  show_value(con, 5, "Suuntakorjaus         = ", s.direction_correction);
  show_value(con, 6, "Ohjausluku            = ", number);

  // Only the low 8 bits reach the card's latch.
  port.strobed_write(kDirectionCard, static_cast<std::int16_t>(control_value(number)));

  // Each pass shows the row blank for 200 ms and with the text for 200 ms, so ready is read about
  // every 400 ms and the text appears at least once. There is no time limit; an interrupt noticed
  // by a console call also ends the wait.
  do {
    con.go_to(1, 9);
    con.clear_to_eol();
    con.delay(200);
    con.write("Suunta: Muuttuu" + std::string(7, ' '));
    park_cursor(con);
    con.delay(200);
  } while (port.read_control_ready() != 1);

  con.go_to(1, 9);
  con.write("Suunta: Ohjaus valmis" + std::string(10, ' '));
  park_cursor(con);
}

}  // namespace hri
