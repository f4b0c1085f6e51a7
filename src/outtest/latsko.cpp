// SPDX-License-Identifier: GPL-2.0-or-later
// LATSKO: every value 0..255 strobed out through the data register, each
// shown beside what the data register reads back, as a number and as bits
// under the connector's pin numbers; paused for a key in measuring mode,
// otherwise moving on once a second.
#include "outtest/latsko.h"

#include <cstdint>
#include <string>

#include "cardselect/bitpattern.h"
#include "cardselect/questions.h"
#include "console/colours.h"
#include "console/fixed_texts.h"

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
  std::int16_t port_number = 0;
  bool measuring = false;
};

constexpr FixedText kTitleScreen[] = {
    {34, 4, kLightCyan, "* LATSKO *"},
    {8, 6, kLightGreen, "Ohjelman \"VILKERI Ham Rotor Interface\" kokeilemiseksi."},
    {1, 8, kYellow, "Ohjauskorttien ei tarvitse olla kytkettyinä rinnakkaisporttiin."},
    {1, 10, kYellow, "Ohjelman tarkoitus"},
    {1, 12, kYellow, "Ohjelmalla voidaan todeta prosessorin rinnakkaisporttiin ja edelleen"},
    {1, 13, kYellow, "latchiin  HC573  syöttämän datan muuttuminen verrattuna prosessoriin"},
    {1, 14, kYellow, "syötettyyn dataan."},
    {58, 22, kLightBlue, "17.12.91 ORMIK"},
};

// Any key goes on; which one does not matter.
void wait_for_key(Latsko& l) { l.con.read_key(); }

void title_screen(Latsko& l) {
  l.con.clear_screen();
  write_texts(l.con, kTitleScreen);
  wait_for_key(l);
}

void port_choice(Latsko& l) {
  Console& c = l.con;
  c.clear_screen();
  c.go_to(1, 6);
  c.text_color(kYellow);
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
  c.text_color(kLightCyan);
  l.measuring = ask_key(c, 1, 14, "Suoritetaanko mittausta  k/e ? ", 'K', 'E') == 'K';
}

void ready_prompt(Latsko& l) {
  Console& c = l.con;
  c.text_color(kYellow);
  l.port.choose_port_set(l.port_number);
  c.go_to(1, 16);
  c.write("Paina jotain näppäintä, kun valmista");
  wait_for_key(l);
}

void measuring_screen(Latsko& l) {
  Console& c = l.con;
  c.clear_screen();
  c.text_color(kYellow);
  c.clear_screen();
  c.go_to(5, 3);
  c.write("PROSESSORIN SISÄÄNMENO VS PROSESSORIN ULOSTLO RINNAKKAISPORTTIIN");
  c.go_to(5, 7);
  c.write("Rinnakkaisportti Lpt");
  c.write_int(l.port_number, 1);
  constexpr FixedText kHeaders[] = {
      {5, 10, kGreen, "Liitäntä no"},
      {41, 10, kGreen, kDataPinHeader},
      {5, 11, kLightCyan, "Bitti    no"},
      {41, 11, kLightCyan, kBitNumberHeader},
  };
  write_texts(c, kHeaders);
  if (l.measuring) {
    c.go_to(5, 15);
    c.write("MIITTAUS   Ohjelma etenee painettaessa jotain näppäintä");
  }
  c.go_to(5, 18);
  c.write("Data mikro ---> rinnakkaisportti");
  c.text_color(kYellow);
}

// x as a number in columns 30 to 32, the arrow, and its bit pattern from
// column 41, on the row; the cursor is parked at (79, 24).
void value_line(Latsko& l, int row, Real x) {
  Console& c = l.con;
  c.go_to(30, row);
  c.write_real(x, 3, 0);
  c.write("    --->");
  c.go_to(41, row);
  Real remainder = x;  // the formatter's working copy
  c.write(bit_pattern(remainder));
  c.go_to(79, 24);
}

void show_value_sent(Latsko& l, std::int16_t value) {
  Console& c = l.con;
  c.text_color(kGreen);
  c.go_to(5, kInRow);
  c.clear_to_eol();
  c.write("Data in: ");
  value_line(l, kInRow, Real(value));
}

// Row 13 is not cleared: every field is written again in the same place.
void show_value_read_back(Latsko& l) {
  Console& c = l.con;
  c.text_color(kYellow);
  c.go_to(5, kOutRow);
  c.write("Port[");
  c.write_int(l.port.port_set().data, 0);
  c.write("] data out:");
  value_line(l, kOutRow, Real(l.port.read_data_register()));
}

void pause_after_value(Latsko& l) {
  if (l.measuring)
    wait_for_key(l);
  else
    l.con.delay(kStepMs);
}

void sweep(Latsko& l) {
  for (std::int16_t value = 0; value <= 255; ++value) {
    l.port.strobed_data_write(value);
    show_value_sent(l, value);
    show_value_read_back(l);
    pause_after_value(l);
  }
}

bool continue_question(Latsko& l) {
  Console& c = l.con;
  wait_for_key(l);
  c.clear_screen();
  return ask_key(c, 5, 23, "Jatkan k/e ? ", 'K', 'E') == 'K';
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
