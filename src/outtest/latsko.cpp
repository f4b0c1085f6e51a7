// LATSKO: every value 0..255 strobed out through the data register, each
// shown beside what the data register reads back, as a number and as bits
// under the connector's pin numbers; paused for a key in measuring mode,
// otherwise moving on once a second.
#include "outtest/latsko.h"

#include <cstdint>
#include <string>

#include "cardselect/bitpattern.h"
#include "cardselect/questions.h"

namespace hri {

namespace {

// Data bit k is connector pin k + 2.
constexpr const char* kDataPinHeader = " 9  8  7  6  5  4  3  2";

constexpr int kInRow = 12;
constexpr int kOutRow = 13;
constexpr unsigned kStepMs = 1000;

struct Latsko {
  Console& con;
  RotorPort& port;
  std::uint8_t last_key = 0;
  std::int16_t port_number = 0;
  bool measuring = false;
  std::int16_t sweep_value = 0;
  int display_row = kInRow;
  Real shown_value{};
};

void wait_for_key(Latsko& l) { l.con.read_key(); }

void title_screen(Latsko& l) {
  Console& c = l.con;
  c.clear_screen();
  c.go_to(34, 4);
  c.text_color(11);
  c.write("* LATSKO *");
  c.go_to(8, 6);
  c.text_color(10);
  c.write_line("Ohjelman \"VILKERI Ham Rotor Interface\" kokeilemiseksi.");
  c.write_line();
  c.text_color(14);
  c.write_line("Ohjauskorttien ei tarvitse olla kytkettyinä rinnakkaisporttiin.");
  c.write_line();
  c.write_line("Ohjelman tarkoitus");
  c.write_line();
  c.write_line("Ohjelmalla voidaan todeta prosessorin rinnakkaisporttiin ja edelleen");
  c.write_line("latchiin  HC573  syöttämän datan muuttuminen verrattuna prosessoriin");
  c.write_line("syötettyyn dataan.");
  c.write_line();
  c.go_to(58, 22);
  c.text_color(9);
  c.write("17.12.91 ORMIK");
  wait_for_key(l);
}

void port_choice(Latsko& l) {
  Console& c = l.con;
  c.clear_screen();
  c.go_to(1, 6);
  c.text_color(14);
  c.write("Ulostulo-data ei muutu, jos portin valinta on virheellinen.");
  l.port_number = ask_port_number(c, 8);
}

void measuring_text(Latsko& l) {
  Console& c = l.con;
  c.go_to(1, 10);
  c.write_line("Jos haluat mitata rinnakkaisportin liitäntöjen tilan, ohjelma");
  c.write_line("keskeytetään jokaisen sisäänmenodatan muutoksen jälkeen.  Toi-");
  c.write_line("minta jatkuu painettaessa jotain näppäintä.");
}

void measuring_question(Latsko& l) {
  Console& c = l.con;
  c.text_color(11);
  l.last_key = ask_key(c, 1, 14, "Suoritetaanko mittausta  k/e ? ", 'K', 'E');
  l.measuring = l.last_key == 'K';
}

void ready_prompt(Latsko& l) {
  Console& c = l.con;
  c.text_color(14);
  l.port.choose_port_set(l.port_number);
  c.go_to(1, 16);
  c.write("Paina jotain näppäintä, kun valmista");
  wait_for_key(l);
}

void measuring_screen(Latsko& l) {
  Console& c = l.con;
  c.clear_screen();
  c.text_color(14);
  c.clear_screen();
  c.go_to(5, 3);
  c.write("PROSESSORIN SISÄÄNMENO VS PROSESSORIN ULOSTLO RINNAKKAISPORTTIIN");
  c.go_to(5, 7);
  c.write("Rinnakkaisportti Lpt");
  c.write_int(l.port_number, 1);
  c.text_color(2);
  c.go_to(5, 10);
  c.write("Liitäntä no");
  c.go_to(41, 10);
  c.write(kDataPinHeader);
  c.text_color(11);
  c.go_to(5, 11);
  c.write("Bitti    no");
  c.go_to(41, 11);
  c.write(kBitNumberHeader);
  if (l.measuring) {
    c.go_to(5, 15);
    c.write("MIITTAUS   Ohjelma etenee painettaessa jotain näppäintä");
  }
  c.go_to(5, 18);
  c.write("Data mikro ---> rinnakkaisportti");
  c.text_color(14);
}

// x as a number in columns 30 to 32, the arrow, and its bit pattern from
// column 41, on the display row; the cursor is parked at (79, 24).
void value_line(Latsko& l, Real x) {
  Console& c = l.con;
  c.go_to(30, l.display_row);
  c.write_real(x, 3, 0);
  c.write("    --->");
  c.go_to(41, l.display_row);
  l.shown_value = x;
  c.write(bit_pattern(l.shown_value));
  c.go_to(79, 24);
}

void show_value_sent(Latsko& l) {
  Console& c = l.con;
  c.text_color(2);
  l.display_row = kInRow;
  c.go_to(5, kInRow);
  c.clear_to_eol();
  c.write("Data in: ");
  value_line(l, Real(l.sweep_value));
}

// Row 13 is not cleared: every field is written again in the same place.
void show_value_read_back(Latsko& l) {
  Console& c = l.con;
  c.text_color(14);
  l.display_row = kOutRow;
  c.go_to(5, kOutRow);
  c.write("Port[");
  c.write_int(l.port.port_set().data, 0);
  c.write("] data out:");
  value_line(l, Real(l.port.read_data_register()));
}

void pause_after_value(Latsko& l) {
  if (l.measuring)
    wait_for_key(l);
  else
    l.con.delay(kStepMs);
}

void sweep(Latsko& l) {
  for (l.sweep_value = 0; l.sweep_value <= 255; ++l.sweep_value) {
    l.port.strobed_data_write(l.sweep_value);
    show_value_sent(l);
    show_value_read_back(l);
    pause_after_value(l);
  }
}

bool continue_question(Latsko& l) {
  Console& c = l.con;
  wait_for_key(l);
  c.clear_screen();
  l.last_key = ask_key(c, 5, 23, "Jatkan k/e ? ", 'K', 'E');
  return l.last_key == 'K';
}

}  // namespace

void latsko(Console& con, RotorPort& port) {
  Latsko l{con, port};
  title_screen(l);
  do {
    port_choice(l);
    measuring_text(l);
    measuring_question(l);
    ready_prompt(l);
    measuring_screen(l);
    sweep(l);
  } while (continue_question(l));
}

}  // namespace hri
