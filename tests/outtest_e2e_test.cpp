// SPDX-License-Identifier: GPL-2.0-or-later
// LATSKO end to end: the real program in a pseudo-terminal on the simulated
// interface, whose data register reads back each value written.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/pty.h"
#include "support/pty_steps.h"
#include "support/rows.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

std::string pattern(int v) {
  std::string p;
  for (int k = 7; k >= 0; --k) p += std::string(k == 7 ? " " : "  ") + ((v >> k) & 1 ? "1" : "0");
  return p;
}

// Rows 12 and 13 for value v as sent and read back on port address addr.
std::string in_row(int v) {
  return row_of({{5, "Data in: "}, {30, number3(v)}, {33, "    --->"}, {41, pattern(v)}});
}
std::string out_row(int addr, int v) {
  return row_of({{5, "Port[" + std::to_string(addr) + "] data out:"},
                 {30, number3(v)},
                 {33, "    --->"},
                 {41, pattern(v)}});
}

// Title, port answer, measuring answer and the ready key.
void start(PtySession& s, const char* port_answer, const char* measuring) {
  ASSERT_TRUE(s.wait_for_text_at(34, 4, "* LATSKO *", 5s)) << s.dump();
  EXPECT_EQ(s.title(), "LATSKO - simulated interface");
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text_at(1, 8, "Liitäntä Lpt1 <1> tai Lpt2 <2> ? ", 5s)) << s.dump();
  s.send(port_answer);
  ASSERT_TRUE(s.wait_for_text_at(1, 14, "Suoritetaanko mittausta  k/e ? ", 5s)) << s.dump();
  s.send(measuring);
  ASSERT_TRUE(s.wait_for_text_at(1, 16, "Paina jotain näppäintä, kun valmista", 5s)) << s.dump();
  s.send(" ");
}

// Sped up ten times, each value stays 100 ms: the first values come in order.
TEST(LatskoEndToEnd, FirstValuesWithTimewarp) {
  PtyOptions o;
  o.env = {{"HRI_PORT", "sim"}, {"HRI_SIM", "timewarp=10"}};
  PtySession s(bin_path("latsko"), o);
  ASSERT_TRUE(s.running()) << s.error();
  start(s, "2\r", "e");

  // Both lines of a value are drawn in one go, the cursor parked after them.
  for (int v = 0; v <= 3; ++v) {
    ASSERT_TRUE(s.wait_until(
        [&] {
          return s.row(13) == out_row(632, v) && s.cursor_col() == 79 && s.cursor_row() == 24;
        },
        5s))
        << v << "\n"
        << s.dump();
    EXPECT_EQ(s.row(12), in_row(v));
    EXPECT_EQ(s.cell(5, 12).fg, 2);
    EXPECT_EQ(s.cell(63, 12).fg, 2);
    EXPECT_EQ(s.cell(5, 13).fg, 14);
    EXPECT_EQ(s.cell(63, 13).fg, 14);
  }
  EXPECT_EQ(s.text_at(5, 7, 21), "Rinnakkaisportti Lpt2");
  EXPECT_EQ(s.row(15), std::string(80, ' '));

  // Ctrl-C is the only way out of a running sweep.
  s.send_ctrl_c();
  EXPECT_TRUE(ends_restored(s, 255));
}

// Measuring mode: one value per key, two for a cursor key; a whole sweep sped
// up, then the continue question and the end with exit code 0.
TEST(LatskoEndToEnd, MeasuringModeAndAWholeRun) {
  PtyOptions o;
  o.env = {{"HRI_PORT", "sim"}, {"HRI_SIM", "timewarp=1000"}};
  PtySession s(bin_path("latsko"), o);
  ASSERT_TRUE(s.running()) << s.error();
  start(s, "1\r", "k");

  ASSERT_TRUE(s.wait_until([&] { return s.row(13) == out_row(888, 0); }, 5s)) << s.dump();
  EXPECT_EQ(s.text_at(5, 15, 8), "MIITTAUS");
  s.send(" ");
  ASSERT_TRUE(s.wait_until([&] { return s.row(13) == out_row(888, 1); }, 5s)) << s.dump();
  s.send_key(Key::kRight);
  ASSERT_TRUE(s.wait_until([&] { return s.row(13) == out_row(888, 3); }, 5s)) << s.dump();
  s.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(s.row(12), in_row(3)) << "a cursor key moves on by two values, no more";

  s.send(std::string(252, ' '));  // values 4 to 255
  ASSERT_TRUE(s.wait_until([&] { return s.row(13) == out_row(888, 255); }, 10s)) << s.dump();
  s.send(" ");  // the pause after 255
  s.send(" ");  // the end-of-sweep key
  ASSERT_TRUE(s.wait_for_text_at(5, 23, "Jatkan k/e ? ", 5s)) << s.dump();
  s.send("k");
  ASSERT_TRUE(s.wait_for_text_at(1, 8, "Liitäntä Lpt1 <1> tai Lpt2 <2> ? ", 5s)) << s.dump();
  EXPECT_EQ(s.row(4), std::string(80, ' '));
  s.send("2\r");
  ASSERT_TRUE(s.wait_for_text_at(1, 14, "Suoritetaanko mittausta  k/e ? ", 5s)) << s.dump();
  s.send("e");
  ASSERT_TRUE(s.wait_for_text_at(1, 16, "Paina jotain näppäintä, kun valmista", 5s)) << s.dump();
  s.send(" ");
  ASSERT_TRUE(s.wait_until([&] { return s.row(13) == out_row(632, 255); }, 10s)) << s.dump();
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text_at(5, 23, "Jatkan k/e ? ", 5s)) << s.dump();
  s.send("e");

  EXPECT_TRUE(ends_restored(s, 0));
}

}  // namespace
}  // namespace hri::test
