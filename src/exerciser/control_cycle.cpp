#include "exerciser/control_cycle.h"

#include <string>

#include "rotorio/card.h"

namespace hri {

namespace {

void park_cursor(Console& con) { con.go_to(79, 24); }

void show_value(Console& con, int row, const char* label, Real value) {
  con.go_to(1, row);
  con.write(label);
  con.write_real(value, 5, 1);
}

}  // namespace

Real control_number(const AzimuthConstants& k, Real corrected_direction) {
  Real d = corrected_direction - k.ccw_stop_direction;
  if (d < 0) d = d + 360;
  if (d > 360) d = d - 360;

  Real number = k.command_per_degree * d + k.command_base;
  if (number > k.command_top) number = number - (k.command_top - k.command_base);
  if (number < k.command_base) number = number + (k.command_top - k.command_base);

  // Keep clear of the turning stops; the bottom guard sees the top guard's result.
  if (number >= k.command_top - k.guard_band) number = k.command_top - 2 * k.guard_band;
  if (number <= k.command_base + k.guard_band) number = k.command_base + 2 * k.guard_band;
  return number;
}

std::int32_t control_value(Real control_number) { return round_to_int(control_number); }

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
    con.write("Suunta: Ei ohjausta" + std::string(12, ' '));
    con.halt(0);
  }

  Real number = control_number(s.constants, corrected_direction);

  show_value(con, 3, "Suunta + suuntakorjaus= ", corrected_direction);
  show_value(con, 4, "Suunta ilman korjausta= ", s.wanted_direction);
  show_value(con, 5, "Suuntakorjaus         = ", s.direction_correction);
  show_value(con, 6, "Ohjausluku            = ", number);

  // Only the low 8 bits reach the card's latch.
  port.strobed_write(kDirectionCard, static_cast<std::int16_t>(control_value(number)));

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
