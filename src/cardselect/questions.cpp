// SPDX-License-Identifier: GPL-2.0-or-later
#include "cardselect/questions.h"

#include "console/colours.h"

namespace hri {

// Both questions clear their row, write the text and read an answer, over and over until it is one
// they accept, so callers need not check the result. ask_key compares after upper-casing, so its
// two answers must be given in upper case.
std::uint8_t ask_key(Console& con, int col, int row, std::string_view question, char answer_1,
                     char answer_2) {
  std::uint8_t key = 0;
  do {
    con.go_to(col, row);
    con.clear_to_eol();
    con.write(question);
    key = Console::upcase(con.read_key());
  } while (key != answer_1 && key != answer_2);
  return key;
}

std::int16_t ask_port_number(Console& con, int row) {
  std::int16_t port_number = 0;
  do {
    con.go_to(1, row);
    con.clear_to_eol();
    con.text_color(kLightCyan);
    con.write("Liitäntä Lpt1 <1> tai Lpt2 <2> ? ");
    port_number = con.read_integer();
    con.read_rest_of_line();
  } while (port_number != 1 && port_number != 2);
  return port_number;
}

}  // namespace hri
