// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO end to end: the real program in a pseudo-terminal on the simulated
// interface (sped up), from the constants screen through a sweep of two
// directions with a correction to the end with exit code 0.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/files.h"
#include "support/pty.h"
#include "support/pty_steps.h"
#include "support/rows.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

TEST(RotakoEndToEnd, OneWholeRunOnTheSimulatedInterface) {
  TempDir dir("hri-rotako");
  test::write_station_files(dir.path());
  PtyOptions o;
  o.env = {{"HRI_PORT", "sim"}, {"HRI_SIM", "timewarp=20"}};
  o.cwd = dir.str();
  PtySession s(bin_path("rotako"), o);
  ASSERT_TRUE(s.running()) << s.error();

  // The constants screen.
  ASSERT_TRUE(s.wait_for_text("AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON", 5s)) << s.dump();
  EXPECT_EQ(s.title(), "ROTAKO - simulated interface");
  s.send(" ");

  // The title screen.
  ASSERT_TRUE(s.wait_for_text_at(32, 4, " * ROTAKO * ", 5s)) << s.dump();
  EXPECT_EQ(s.cell(33, 4).text, "*");
  EXPECT_EQ(s.cell(33, 4).fg, 15);
  EXPECT_EQ(s.cell(33, 4).bg, 1);
  EXPECT_EQ(s.cell(10, 4).bg, 7);
  EXPECT_EQ(s.cell(60, 4).bg, 7);
  EXPECT_EQ(s.text_at(28, 5, 21), "Versio 07.09.92 ORMIK");
  EXPECT_EQ(s.text_at(28, 14, 22), "Rinnakkaisportti  Lpt1");
  EXPECT_EQ(s.cell(28, 14).fg, 14);
  s.send(" ");

  // The simulated rotor answers the detection sweep; the sweep questions.
  ASSERT_TRUE(s.wait_for_text_at(1, 10, "Ohjauksen aloitussuunta (0...360 astetta) ? ", 10s))
      << s.dump();
  EXPECT_EQ(s.screen_text().find("Kytke"), std::string::npos);
  s.send("0\r");
  ASSERT_TRUE(s.wait_for_text_at(1, 12, "Ohjausalue asteissa (+ tai -)", 5s)) << s.dump();
  s.send("20\r");
  ASSERT_TRUE(s.wait_for_text_at(1, 14, "Kulma muuttuu portain. Porras asteissa ? ", 5s))
      << s.dump();
  EXPECT_EQ(s.row(12), padded("Ohjausalue   0 ...  20 astetta"));
  s.send("10\r");
  ASSERT_TRUE(s.wait_for_text_at(1, 16, "Suuntakorjaus nyt 0.0 Muutetaan k/e ? ", 5s)) << s.dump();
  s.send("k");
  ASSERT_TRUE(s.wait_for_text_at(1, 16, "Suuntakorjaus (+ tai -) ? ", 5s)) << s.dump();
  s.send("2\r");

  // The first cycle: 0 degrees corrected by 2.
  ASSERT_TRUE(s.wait_for_text_at(1, 14, "Suuntakorjaus nyt 2.0 Muutetaan k/e ? ", 10s)) << s.dump();
  EXPECT_EQ(s.row(3), padded("Suunta + suuntakorjaus=   2.0"));
  EXPECT_EQ(s.row(4), padded("Suunta ilman korjausta=   0.0"));
  EXPECT_EQ(s.row(5), padded("Suuntakorjaus         =   2.0"));
  EXPECT_EQ(s.row(6), padded("Ohjausluku            = 111.0"));
  EXPECT_EQ(s.row(9), padded("Suunta: Ohjaus valmis"));
  EXPECT_NE(s.output().find("Suunta: Muuttuu"), std::string::npos);
  s.send("e");

  // The second and last cycle, then the restart question.
  ASSERT_TRUE(s.wait_for_text_at(1, 16, "Uudelleen alusta ? ", 10s)) << s.dump();
  EXPECT_EQ(s.row(4), padded("Suunta ilman korjausta=  10.0"));
  EXPECT_EQ(s.row(6), padded("Ohjausluku            = 116.0"));
  EXPECT_EQ(s.row(9), padded("Suunta: Ohjaus valmis"));
  EXPECT_EQ(s.row(14), std::string(80, ' '));
  s.send("e");

  EXPECT_TRUE(ends_restored(s, 0));
}

}  // namespace
}  // namespace hri::test
