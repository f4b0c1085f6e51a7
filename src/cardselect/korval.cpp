// SPDX-License-Identifier: GPL-2.0-or-later
// KORVAL: title screen, port question, then the test screen with the card
// question, the two card selects and the control register shown as numbers
// and bit patterns, until the user declines to start again.
//
// Only the control register of the chosen port set is touched: the data
// register is never written and the status register never read.
#include "cardselect/korval.h"

#include <cstdint>
#include <string>

#include "cardselect/bitpattern.h"
#include "cardselect/questions.h"
#include "console/colours.h"
#include "console/fixed_texts.h"
#include "rotorio/card.h"

namespace hri {

namespace {

// Connector pins of control bits 3, 2, 1 and 0, right-aligned over their
// digits when written at column 44 above a bit pattern at column 45.
constexpr const char* kPinNumberHeader = "             17 16 14  1";

constexpr int kPinHeaderColumn = 44;
constexpr int kPatternColumn = 45;
constexpr int kArrowColumn = 37;

struct Korval {
  Console& con;
  RotorPort& port;
  std::int16_t port_number = 0;
  Card card_choice = kDirectionCard;
  std::uint8_t u = 0;  // the control-register value the rows show
};

constexpr FixedText kTitleScreen[] = {
    {34, 5, kLightCyan, "* KORVAL *"},
    {8, 8, kLightGreen, "Ohjelma \"VILKERI Ham Rotor Interface\" kokeilemiseksi."},
    {1, 12, kYellow, "Ohjelman tarkoitus"},
    {1, 14, kYellow, "Ohjelma tutkii, toimivatko mikron sisäiset valinnat \"suuntakortti\" ja"},
    {1, 15, kYellow, "\"korkeuskortti\" oikein."},
    {1, 18, kLightRed, "Ohjelman toiminta on riippumaton siitä, onko ohjauskortti kytkettynä."},
    {63, 20, kLightBlue, "17.12.91 ORMIK"},
};

// The rows 22 and 23 begin with four spaces written in yellow.
constexpr FixedText kTestScreenFrame[] = {
    {5, 2, kLightGreen, "VALINNAN \"KORKEUSKORTTI TAI \"SUUNTAKORTTI\" TESTAUS"},
    {5, 6, kLightGreen, "Liitin no"},
    {kPinHeaderColumn, 6, kLightGreen, kPinNumberHeader},
    {5, 8, kYellow, "Bitti no"},
    {kPatternColumn, 8, kYellow, kBitNumberHeader},
    {5, 20, kYellow, "Liitäntä no 17 (bitti no 3) viimeisellä rivillä on:"},
    {1, 22, kYellow, "    Käänteinen LO(0) eli HI (1), kun mikro on valinnut korkeuskortin"},
    {1, 23, kYellow, "    Käänteinen HI(1) eli LO (0), kun mikro on valinnut suuntakortin"},
};

// Any key ends the title screen; which one does not matter.
void title_screen(Korval& k) {
  k.con.clear_screen();
  write_texts(k.con, kTitleScreen);
  k.con.read_key();
  k.con.clear_screen();
}

void port_question(Korval& k) { k.port_number = ask_port_number(k.con, 12); }

void test_screen_frame(Korval& k) { write_texts(k.con, kTestScreenFrame); }

void card_question(Korval& k) {
  Console& c = k.con;
  c.text_color(kYellow);
  const std::uint8_t answer =
      ask_key(c, 5, 4, "Suuntakortti <s> tai korkeuskortti <k> ? ", 'S', 'K');

  c.go_to(5, 4);
  c.clear_to_eol();
  c.text_color(kLightCyan);
  if (answer == 'K') {
    c.write("Korkeuskortti");
    k.card_choice = kElevationCard;
  } else {
    c.write("Suuntakortti");
    k.card_choice = kDirectionCard;
  }
  c.text_color(kYellow);
}

// KORVAL's own read of the control register into u, then select card twice.
// Each select reads the control register again before it writes and keeps
// that value, so u ends as the value read after the first select has set
// bit 3.
void select_chosen_card(Korval& k) {
  k.u = k.port.read_control_register();
  k.port.select_card(k.card_choice);
  k.port.select_card(k.card_choice);
  k.u = k.port.u();
}

void write_bit_pattern(Korval& k, int row, std::uint8_t byte) {
  Real value(byte);  // the formatter's working remainder
  const std::string bits = bit_pattern(value);
  k.con.go_to(kPatternColumn, row);
  k.con.write(bits);
}

void result_rows(Korval& k) {
  Console& c = k.con;
  c.text_color(kYellow);
  const std::uint8_t u = k.u;

  c.go_to(5, 8);
  c.write("Muuttuja u = ");
  c.write_int(u, 3);
  c.write_line();
  c.go_to(kArrowColumn, 8);
  c.write("--->");
  write_bit_pattern(k, 8, u);

  c.go_to(5, 10);
  c.write("Port[");
  c.write_int(k.port.port_set().control, 0);
  c.write("] =  ");
  c.write_int(k.port.read_control_register(), 3);
  c.go_to(kArrowColumn, 10);
  c.write("--->");
  write_bit_pattern(k, 10, k.port.read_control_register());

  std::uint8_t selected;
  c.go_to(5, 12);
  if (k.card_choice == kElevationCard) {
    selected = static_cast<std::uint8_t>(u & 0xF7);
    c.write("u And $F7 =  ");
  } else {
    selected = static_cast<std::uint8_t>(u | 0x08);
    c.write("u Or $08 =  ");
  }
  c.write_int(selected, 3);
  c.write_line();
  c.go_to(kArrowColumn, 12);
  c.write("--->");
  write_bit_pattern(k, 12, selected);
}

void explanation_rows(Korval& k) {
  Console& c = k.con;
  c.text_color(kLightCyan);
  c.go_to(58, 13);
  c.write_line("*");
  c.go_to(44, 14);
  c.write_line("no 17 ulostulo on tälle käänteinen");
  c.write_line();
  if (k.card_choice == kElevationCard)
    c.write_line("    NYT ON OLTAVA VALITTUNA KORKEUSKORTTI");
  else
    c.write_line("    NYT ON OLTAVA VALITTUNA SUUNTAKORTTI");
  c.write_line();
  c.write("    Datat mikro ---> ohjauskortit. Portti Lpt");
  c.write_int(k.port_number, 1);
}

// Any key ends the test screen.
void wait_at_test_screen(Korval& k) {
  k.con.go_to(1, 24);
  k.con.text_color(kYellow);
  k.con.read_key();
  k.con.clear_screen();
}

bool restart_question(Korval& k) {
  Console& c = k.con;
  c.text_color(kYellow);
  const std::uint8_t answer = ask_key(c, 10, 12, "Uudelleen alusta ? ", 'K', 'E');
  c.clear_screen();
  return answer == 'K';
}

}  // namespace

void korval(Console& con, RotorPort& port) {
  Korval k{con, port};
  title_screen(k);
  port_question(k);
  do {
    con.clear_screen();
    port.choose_port_set(k.port_number);
    test_screen_frame(k);
    card_question(k);
    select_chosen_card(k);
    result_rows(k);
    explanation_rows(k);
    wait_at_test_screen(k);
  } while (restart_question(k));
}

}  // namespace hri
