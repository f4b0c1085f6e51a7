// SPDX-License-Identifier: GPL-2.0-or-later
// hri-term-probe: a console on the real terminal back end, running one of a
// few fixed scripts, for the terminal's end-to-end tests and benchmark.
//
//   hri-term-probe show            colours, blink, UTF-8, a status line on
//                                  row 25; ends after one key
//   hri-term-probe keys            shows the code of every key read ("0 75"
//                                  for Left ...); 'q' ends it
//   hri-term-probe number          reads an integer, shows it, waits a key
//   hri-term-probe wait            a 60 s millisecond wait, then a key
//   hri-term-probe wait-keys       "WAIT", a 1 s millisecond wait, then as keys
//   hri-term-probe bell            rings the bell, waits a key
//   hri-term-probe bottom          "TOP" on row 1, "BOTTOM" on row 25 with the
//                                  cursor after it; waits a key
//   hri-term-probe error           ends with the run-time error 106 report
//   hri-term-probe bench FILE      a full screen, then one 20-character field
//                                  changed; byte counts and time to the first
//                                  drawn screen written to FILE
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/run_error.h"
#include "console/console.h"
#include "console/errors.h"
#include "terminal/terminal.h"

namespace {

using hri::Console;

void show(Console& con) {
  con.text_color(15);
  con.write("UTF-8: äöÄ Ö å");
  for (int fg = 0; fg <= 15; ++fg) {
    con.go_to(1 + fg * 5, 3);
    con.text_color(fg);
    con.text_background(fg == 0 ? 7 : 0);
    con.write(std::string("F") + (fg < 10 ? "0" : "") + std::to_string(fg));
  }
  for (int bg = 0; bg <= 7; ++bg) {
    con.go_to(1 + bg * 5, 4);
    con.text_color(bg == 7 ? 0 : 15);
    con.text_background(bg);
    con.write("B");  // not "B" + to_string(): GCC 12's -Wrestrict misfires on it
    con.write(std::to_string(bg));
  }
  con.text_background(0);
  con.go_to(1, 5);
  con.text_color(27);
  con.write("BLINK");
  con.text_color(7);
  con.write(" steady");
  con.go_to(1, 25);
  con.text_color(14);
  con.write("Suunta: Ei ohjausta");
  con.go_to(79, 24);
  con.read_key();
}

void keys(Console& con) {
  con.text_color(7);
  con.write("KEYS:");
  con.go_to(1, 3);
  for (;;) {
    const std::uint8_t k = con.read_key();
    con.write_int(k, 0);
    con.write(" ");
    if (k == 'q') break;
  }
  con.go_to(1, 10);
  con.write("END");
}

void number(Console& con) {
  con.write("Luku: ");
  const std::int32_t n = con.read_longint();
  con.write_line();
  con.write("=");
  con.write(std::to_string(n));
  con.read_key();
}

void wait(Console& con) {
  con.write("WAIT");
  con.delay(60000);
  con.write(" DONE");
  con.read_key();
}

void wait_keys(Console& con) {
  con.write("WAIT");
  con.delay(1000);
  con.go_to(1, 2);
  keys(con);
}

void bottom(Console& con) {
  con.write("TOP");
  con.go_to(1, 25);
  con.write("BOTTOM");
  con.read_key();
}

void bell(Console& con) {
  con.write("BELL\x07");
  con.read_key();
}

int bench(Console& con, hri::Terminal& term, const char* report,
          std::chrono::steady_clock::time_point started) {
  const std::size_t before = term.bytes_written();
  for (int r = 1; r <= 25; ++r) {
    con.go_to(1, r);
    con.text_color(r % 15 + 1);
    con.text_background(r % 8 == 1 ? 0 : (r % 2 == 0 ? 0 : 1));
    std::string line = "Rivi " + std::to_string(r) + ": ";
    while (line.size() < 80) line += static_cast<char>('A' + (line.size() + r) % 26);
    con.write(line.substr(0, r == 25 ? 79 : 80));
  }
  con.go_to(79, 24);
  con.flush();
  const auto drawn = std::chrono::steady_clock::now();
  const std::size_t full = term.bytes_written() - before;

  std::size_t unchanged = term.bytes_written();
  con.flush();
  unchanged = term.bytes_written() - unchanged;

  std::size_t field = term.bytes_written();
  con.go_to(30, 12);
  con.text_color(14);
  con.text_background(0);
  con.write("Ohjausluku   123.4 x");
  con.go_to(79, 24);
  con.flush();
  field = term.bytes_written() - field;

  std::FILE* f = std::fopen(report, "w");
  if (f == nullptr) return 1;
  std::fprintf(f, "full %zu\nunchanged %zu\nfield %zu\nfirst_screen_us %lld\n", full, unchanged,
               field,
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::microseconds>(drawn - started).count()));
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const std::string mode = argc > 1 ? argv[1] : "show";
  // As the programs' entry sets them.
  std::setlocale(LC_CTYPE, "");
  hri::set_exact_timer_slack();
  hri::MonotonicClock clock;
  std::unique_ptr<hri::Terminal> term;
  try {
    term = hri::Terminal::open("PROBE - test", clock);
  } catch (const hri::TerminalRefusal& e) {
    std::fprintf(stderr, "hri-term-probe: %s\n", e.what());
    return 2;
  }
  Console con(*term, *term, clock);
  int code = 0;
  if (mode == "bench") {
    if (argc < 3) return 2;
    code = bench(con, *term, argv[2], started);
  } else {
    code = hri::run_dialog(con, [&] {
      con.text_mode();
      if (mode == "keys")
        keys(con);
      else if (mode == "number")
        number(con);
      else if (mode == "wait")
        wait(con);
      else if (mode == "wait-keys")
        wait_keys(con);
      else if (mode == "bell")
        bell(con);
      else if (mode == "bottom")
        bottom(con);
      else if (mode == "error")
        hri::raise_run_error(106);
      else
        show(con);
    });
  }
  term->restore();
  return code;
}
