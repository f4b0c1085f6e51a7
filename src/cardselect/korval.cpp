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

namespace hri {

namespace {

// Connector pins of control bits 3, 2, 1 and 0, right-aligned over their
// digits when written at column 44 above a bit pattern at column 45.
constexpr const char* kPinNumberHeader = "             17 16 14  1";

constexpr int kPinHeaderColumn = 44;
constexpr int kPatternColumn = 45;
constexpr int kArrowColumn = 37;

constexpr std::int16_t kElevationCard = 1;
constexpr std::int16_t kDirectionCard = 0;

struct Korval {
  Console& con;
  RotorPort& port;
  std::uint8_t last_key = 0;
  std::int16_t port_number = 0;
  std::int16_t card_choice = kDirectionCard;
  Real value{};            // the formatter's value, reused for every row
  std::string bit_text{};  // the formatter's text, reused for every row
};

void title_screen(Korval& k) {
  Console& c = k.con;
  c.clear_screen();
  c.go_to(34, 5);
  c.text_color(11);
  c.write("* KORVAL *");
  c.go_to(8, 8);
  c.text_color(10);
  c.write_line("Ohjelma \"VILKERI Ham Rotor Interface\" kokeilemiseksi.");
  c.write_line();
  c.write_line();
  c.write_line();
  c.text_color(14);
  c.write_line("Ohjelman tarkoitus");
  c.write_line();
  c.write_line("Ohjelma tutkii, toimivatko mikron sisäiset valinnat \"suuntakortti\" ja");
  c.write_line("\"korkeuskortti\" oikein.");
  c.write_line();
  c.write_line();
  c.text_color(12);
  c.write_line("Ohjelman toiminta on riippumaton siitä, onko ohjauskortti kytkettynä.");
  c.go_to(63, 20);
  c.text_color(9);
  c.write("17.12.91 ORMIK");
  k.last_key = c.read_key();
  c.clear_screen();
}

void port_question(Korval& k) {
  k.port_number = ask_port_number(k.con, 12);
}

void test_screen_frame(Korval& k) {
  Console& c = k.con;
  c.go_to(5, 2);
  c.text_color(10);
  c.write_line("VALINNAN \"KORKEUSKORTTI TAI \"SUUNTAKORTTI\" TESTAUS");
  c.go_to(5, 6);
  c.write("Liitin no");
  c.go_to(kPinHeaderColumn, 6);
  c.write(kPinNumberHeader);
  c.go_to(5, 8);
  c.text_color(14);
  c.write("Bitti no");
  c.go_to(kPatternColumn, 8);
  c.write(kBitNumberHeader);
  c.go_to(5, 20);
  c.write_line("Liitäntä no 17 (bitti no 3) viimeisellä rivillä on:");
  c.write_line();
  c.write_char(U' ', 4);
  c.write_line("Käänteinen LO(0) eli HI (1), kun mikro on valinnut korkeuskortin");
  c.write_char(U' ', 4);
  c.write_line("Käänteinen HI(1) eli LO (0), kun mikro on valinnut suuntakortin");
}

void card_question(Korval& k) {
  Console& c = k.con;
  c.text_color(14);
  k.last_key = ask_key(c, 5, 4, "Suuntakortti <s> tai korkeuskortti <k> ? ", 'S', 'K');

  c.go_to(5, 4);
  c.clear_to_eol();
  c.text_color(11);
  if (k.last_key == 'K') {
    c.write("Korkeuskortti");
    k.card_choice = kElevationCard;
  } else {
    c.write("Suuntakortti");
    k.card_choice = kDirectionCard;
  }
  c.text_color(14);
}

// The read into u, then select card twice: u ends as the control value read
// after the first select has set bit 3.
void select_chosen_card(Korval& k) {
  k.port.set_u(k.port.read_control_register());
  k.port.select_card(k.card_choice);
  k.port.select_card(k.card_choice);
}

void write_bit_pattern(Korval& k, int row, std::uint8_t byte) {
  k.value = Real(byte);
  k.bit_text = bit_pattern(k.value);
  k.con.go_to(kPatternColumn, row);
  k.con.write(k.bit_text);
}

void result_rows(Korval& k) {
  Console& c = k.con;
  c.text_color(14);
  const std::uint8_t u = k.port.u();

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
  c.text_color(11);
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

void wait_at_test_screen(Korval& k) {
  k.con.go_to(1, 24);
  k.con.text_color(14);
  k.last_key = k.con.read_key();
  k.con.clear_screen();
}

bool restart_question(Korval& k) {
  Console& c = k.con;
  c.text_color(14);
  k.last_key = ask_key(c, 10, 12, "Uudelleen alusta ? ", 'K', 'E');
  c.clear_screen();
  return k.last_key == 'K';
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
