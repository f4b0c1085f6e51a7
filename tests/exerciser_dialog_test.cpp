// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's exerciser dialog on a scripted keyboard, a fake clock and a
// recording port: the title screen, the detection wait, the screens of a
// sweep and the directions it visits; the start from the station files.
#include "support/exerciser_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/colours.h"
#include "exerciser/dialog.h"
#include "rotorio/rotor_port.h"
#include "rotorio/sim.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/rows.h"
#include "support/screens.h"

namespace hri {
namespace {

using test::CellsAre;
using test::DialogFixture;
using test::padded;
using test::RecordingPort;
using test::ScriptedConsole;
using test::spaces;
using test::TestConsole;
using test::type_sweep;

using test::kInhibit;
using test::kPresent;
using test::kReady;

TEST(ExerciserDialog, TitleScreenCellByCell) {
  DialogFixture f;
  const int start_fg = f.tc.screen().attr.fg;
  f.tc.keys.then([&] {
    const Screen& s = f.tc.screen();
    EXPECT_TRUE(CellsAre(s, 1, 1, spaces(80), start_fg, 0));
    EXPECT_TRUE(CellsAre(s, 1, 4, spaces(31), start_fg, 7));
    EXPECT_TRUE(CellsAre(s, 32, 4, " * ROTAKO * ", 15, 1));
    EXPECT_TRUE(CellsAre(s, 44, 4, spaces(34), 15, 7));
    EXPECT_TRUE(CellsAre(s, 78, 4, spaces(3), start_fg, 0));
    EXPECT_TRUE(CellsAre(s, 1, 5, spaces(27), start_fg, 0));
    EXPECT_TRUE(CellsAre(s, 28, 5, "Versio 07.09.92 ORMIK", 15, 0));
    EXPECT_TRUE(CellsAre(
        s, 3, 8, "Ohjaa antennien suuntaa ohjelmien SELKAMO.EXE ja VIRTALO.EXE ohjausosalla", 14,
        0));
    EXPECT_TRUE(CellsAre(
        s, 5, 10,
        "Käyttää ohjaustiedostoa ROTAOPAR.DTA, mutta ei siinä olevaa ohjauksen" + spaces(7), 14,
        0));
    EXPECT_TRUE(CellsAre(
        s, 1, 11, spaces(11) + " kulmakynnystä t.s. suuntamuutosta, jonka ylitys vasta", 14, 0));
    EXPECT_TRUE(CellsAre(s, 1, 12, spaces(27) + " käynnistää ohjauksen", 14, 0));
    EXPECT_TRUE(CellsAre(s, 28, 14, "Rinnakkaisportti  Lpt1", 14, 0));
    EXPECT_EQ(s.row_text(14), padded(spaces(27) + "Rinnakkaisportti  Lpt1"));
    for (int row : {2, 3, 6, 7, 9, 13, 15, 24, 25}) EXPECT_EQ(s.row_text(row), spaces(80)) << row;
    EXPECT_EQ(s.cursor_col(), 79);
    EXPECT_EQ(s.cursor_row(), 24);
    // The port set is chosen, but nothing touched the port yet.
    EXPECT_TRUE(f.io.log.empty());
  });
  f.tc.keys.key('x');
  // Any key leaves the title screen: a cleared screen before the first sweep.
  f.tc.keys.then([&] {
    for (int row : {4, 5, 8, 14}) EXPECT_EQ(f.tc.row(row), spaces(80)) << row;
  });
  type_sweep(f.tc.keys, "0", "0", "0");
  f.tc.keys.type("ee");
  EXPECT_EQ(f.run(), 0);
  EXPECT_EQ(f.tc.keys.remaining(), 0u);
}

// Between the first and the second cycle of a sweep from 0 over 90 in steps
// of 30: the control cycle's rows and the correction question, all yellow.
TEST(ExerciserDialog, WholeScreenBetweenTwoCycles) {
  DialogFixture f;
  f.tc.keys.key(' ');
  type_sweep(f.tc.keys, "0", "90", "30");
  f.tc.keys.key('e');
  bool seen = false;
  f.tc.keys.then([&] {
    seen = true;
    EXPECT_TRUE(test::ScreenIs(f.tc.screen(), R"(


Suunta + suuntakorjaus=   0.0
Suunta ilman korjausta=   0.0
Suuntakorjaus         =   0.0
Ohjausluku            = 110.0


Suunta: Ohjaus valmis




Suuntakorjaus nyt 0.0 Muutetaan k/e ? 
)",
                               R"(


YYYYYY Y YYYYYYYYYYYYYY   YYY
YYYYYY YYYYY YYYYYYYYYY   YYY
YYYYYYYYYYYYY         Y   YYY
YYYYYYYYYY            Y YYYYY


YYYYYYY YYYYYY YYYYYY




YYYYYYYYYYYYY YYY YYY YYYYYYYYY YYY Y
)",
                               {{'Y', {kYellow}}}));
    EXPECT_EQ(f.tc.screen().cursor_col(), 39);
    EXPECT_EQ(f.tc.screen().cursor_row(), 14);
  });
  f.tc.keys.type("eee");
  EXPECT_EQ(f.run(), 0);
  EXPECT_TRUE(seen);
  ASSERT_EQ(f.cycles.size(), 3u);
}

TEST(ExerciserDialog, PortSetFollowsLptNumber) {
  const std::pair<std::int16_t, std::uint16_t> cases[] = {{1, 888}, {2, 632}, {0, 632}, {3, 632}};
  for (const auto& c : cases) {
    const std::int16_t lpt = c.first;  // a plain variable: the lambda below captures it
    const std::uint16_t data = c.second;
    SCOPED_TRACE(lpt);
    DialogFixture f(lpt);
    f.tc.keys.then([&] {
      EXPECT_EQ(f.tc.row(14).substr(27, 22), "Rinnakkaisportti  Lpt" + std::to_string(lpt));
    });
    f.tc.keys.key(' ');
    type_sweep(f.tc.keys, "0", "0", "0");
    f.tc.keys.type("ee");
    ASSERT_EQ(f.run(), 0);
    ASSERT_FALSE(f.io.log.empty());
    for (const auto& a : f.io.log)
      EXPECT_TRUE(a.address >= data && a.address <= data + 2) << test::to_string(a);
  }
}

struct SweepCase {
  const char* start;
  const char* range;
  const char* step;
  std::vector<double> visited;
};

TEST(ExerciserDialog, SweepVisitsItsDirections) {
  const SweepCase cases[] = {
      {"0", "90", "10", {0, 10, 20, 30, 40, 50, 60, 70, 80}},
      {"0", "95", "10", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"10", "-30", "10", {10, 0, 350}},
      {"45", "0", "10", {45}},  // range 0: one cycle, no question between cycles
      {"45", "0", "0", {45}},
      {"20", "30", "30", {20}},  // step at least |range|: one cycle
      {"20", "-30", "50", {20}},
      {"360", "20", "10", {0, 10}},
      {"-30", "20", "10", {330, 340}},
      {"725", "20", "10", {5, 15}},
      {"350", "25", "10", {350, 0, 10}},
      {"0", "30", "-10", {0, 10, 20}},  // a negative step works as its size
      {"-720", "10", "10", {0}},
      {"-1e15", "10", "10", {80}},  // whole turns at once: 1e15 = 360 * 2777777777777 + 280
      {"-1e30",
       "10",
       "10",
       {static_cast<double>(std::fmod(360.0L - std::fmod(1e30L, 360.0L), 360.0L))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " / " << c.range << " / " << c.step);
    DialogFixture f;
    f.tc.keys.key(' ');
    type_sweep(f.tc.keys, c.start, c.range, c.step);
    f.tc.keys.key('e');  // no correction
    for (std::size_t i = 1; i < c.visited.size(); ++i) f.tc.keys.key('e');
    f.tc.keys.key('e');  // no restart
    ASSERT_EQ(f.run(), 0);
    EXPECT_EQ(f.tc.keys.remaining(), 0u);
    ASSERT_EQ(f.cycles.size(), c.visited.size());
    for (std::size_t i = 0; i < c.visited.size(); ++i)
      EXPECT_NEAR(f.cycles[i].wanted, c.visited[i], 1e-9) << "cycle " << i;
  }
}

TEST(ExerciserDialog, EchoesTheRangeAndShowsTheCorrection) {
  struct Case {
    const char* start;
    const char* range;
    const char* echo;
  } cases[] = {
      {"725", "90", "Ohjausalue 725 ... 815 astetta"},
      {"0", "90", "Ohjausalue   0 ...  90 astetta"},
      {"-30", "20", "Ohjausalue -30 ... -10 astetta"},
      {"2.5", "1000", "Ohjausalue   3 ... 1003 astetta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.echo);
    DialogFixture f;
    f.tc.keys.key(' ').type(c.start).type("\r").type(c.range).type("\r");
    f.tc.keys.then([&] {
      EXPECT_EQ(f.tc.row(10),
                padded(std::string("Ohjauksen aloitussuunta (0...360 astetta) ? ") + c.start));
      EXPECT_EQ(f.tc.row(12), padded(c.echo));
      EXPECT_EQ(f.tc.row(14), padded("Kulma muuttuu portain. Porras asteissa ? "));
    });
    f.tc.keys.type("5000\r");
    f.tc.keys.then(
        [&] { EXPECT_EQ(f.tc.row(16), padded("Suuntakorjaus nyt 0.0 Muutetaan k/e ? ")); });
    f.tc.keys.key('e').key('e');
    EXPECT_EQ(f.run(), 0);
  }

  // A correction of -5 widens its field; the question between cycles and
  // the correction questions on their rows.
  DialogFixture f;
  f.tc.keys.key(' ');
  type_sweep(f.tc.keys, "0", "20", "10");
  f.tc.keys.key('k');
  f.tc.keys.then([&] { EXPECT_EQ(f.tc.row(16), padded("Suuntakorjaus (+ tai -) ? ")); });
  f.tc.keys.type("-5\r");
  f.tc.keys.then([&] {
    EXPECT_EQ(f.tc.row(14), padded("Suuntakorjaus nyt -5.0 Muutetaan k/e ? "));
    EXPECT_EQ(f.tc.row(5).substr(0, 29), "Suuntakorjaus         =  -5.0");
  });
  f.tc.keys.key('k');
  f.tc.keys.then([&] { EXPECT_EQ(f.tc.row(14), padded("Suuntakorjaus ? ")); });
  f.tc.keys.type("3\r");
  f.tc.keys.then([&] {
    EXPECT_EQ(f.tc.row(14), spaces(80));  // cleared after the last cycle
    EXPECT_EQ(f.tc.row(16), padded("Uudelleen alusta ? "));
    EXPECT_EQ(f.tc.row(9).substr(0, 21), "Suunta: Ohjaus valmis");
  });
  f.tc.keys.key('e');
  EXPECT_EQ(f.run(), 0);
  ASSERT_EQ(f.cycles.size(), 2u);
  EXPECT_EQ(f.cycles[0].correction, -5);
  EXPECT_EQ(f.cycles[1].correction, 3);
  EXPECT_EQ(f.tc.screen().text(), TestConsole().screen().text());  // cleared at the end
}

TEST(ExerciserDialog, DetectionWaitRepeatsWhileSweepInhibitReadsOne) {
  DialogFixture f;
  f.io.reads(889, {kPresent | kInhibit, kPresent | kInhibit, kPresent | kInhibit});
  std::vector<std::uint64_t> status_read_at;
  std::vector<std::string> row10_at_read;
  f.io.on_access = [&, record = f.io.on_access](const test::Access& a) {
    if (!a.write && a.address == 889) {
      status_read_at.push_back(f.tc.clock.elapsed_ms());
      row10_at_read.push_back(f.tc.row(10));
    }
    record(a);
  };
  f.tc.keys.key(' ');
  f.tc.keys.then([&] {
    // Three inhibited rounds, 400 ms apart, then the round that answers.
    ASSERT_GE(status_read_at.size(), 5u);
    EXPECT_EQ(std::vector<std::uint64_t>(status_read_at.begin(), status_read_at.begin() + 5),
              (std::vector<std::uint64_t>{0, 400, 800, 1200, 1205}));
    std::size_t written = 0;
    for (const auto& a : f.io.log) written += a.write && a.address == 888;
    EXPECT_EQ(written, 1u);  // only the answering round wrote (value 0)
    EXPECT_EQ(f.tc.row(10), padded("Ohjauksen aloitussuunta (0...360 astetta) ? "));
  });
  type_sweep(f.tc.keys, "0", "0", "0");
  f.tc.keys.type("ee");
  ASSERT_EQ(f.run(), 0);
  ASSERT_GE(row10_at_read.size(), 4u);
  EXPECT_EQ(row10_at_read[0], spaces(80));
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(row10_at_read[i], padded("Kytke Az-automaattiohjaus !")) << "round " << i + 1;
}

TEST(ExerciserDialog, DetectionWaitGoesOnAtOnceAfterASweepWithoutAnswer) {
  DialogFixture f;
  // Sweep inhibit 0 and control ready 0 for a whole sweep of 256 values.
  f.io.reads(889, std::vector<std::uint8_t>(257, kPresent));
  std::vector<std::uint64_t> inhibit_read_at;
  std::vector<std::uint8_t> swept;
  f.io.on_access = [&, status_reads = 0](const test::Access& a) mutable {
    if (!a.write && a.address == 889) {
      if (status_reads == 0 || status_reads == 257)
        inhibit_read_at.push_back(f.tc.clock.elapsed_ms());
      ++status_reads;
    }
    if (a.write && a.address == 888) swept.push_back(a.value);
  };
  f.tc.keys.key(' ');
  f.tc.keys.then([&] {
    EXPECT_EQ(inhibit_read_at, (std::vector<std::uint64_t>{0, 256 * 5}));
    ASSERT_EQ(swept.size(), 257u);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(swept[static_cast<std::size_t>(v)], v);
    EXPECT_EQ(swept[256], 0);
  });
  type_sweep(f.tc.keys, "0", "0", "0");
  f.tc.keys.type("ee");
  ASSERT_EQ(f.run(), 0);
}

TEST(ExerciserDialog, ControlPresentZeroEndsTheSweep) {
  DialogFixture f;
  // The detection sweep answers; the first control cycle finds no control.
  f.io.reads(889, {kPresent | kReady, kPresent | kReady, 0x00});
  f.tc.keys.key(' ');
  type_sweep(f.tc.keys, "0", "90", "10");
  f.tc.keys.key('e');
  EXPECT_EQ(f.run(), 0);
  EXPECT_TRUE(f.cycles.empty());
  EXPECT_EQ(f.tc.row(25).substr(13, 31), "Suunta: Ei ohjausta" + spaces(12));
}

TEST(ExerciserDialog, StepsTheSimulatedRotor) {
  // The simulated interface's rotor starts at 128 and turns 20 units a
  // second; the detection sweep meets it on its way down, and the cycle for
  // 90 degrees (control number 155) then waits until it has turned there.
  ScriptedConsole tc;
  SimSettings sim;
  SimPortIo io(sim, tc.clock);
  RotorPort port{io, [&](unsigned ms) { tc.con.delay(ms); }};
  ExerciserState s;
  s.lpt_number = 1;
  s.constants = test::sample_constants();

  std::vector<std::string> row9;
  tc.clock.on_sleep = [&](unsigned) {
    if (s.detection_mode) return;
    std::string r = tc.row(9);
    if (row9.empty() || row9.back() != r) row9.push_back(r);
  };
  double detected_at = 0;
  tc.keys.key(' ');
  tc.keys.then([&] {
    detected_at = io.rotor_position();
    EXPECT_GT(detected_at, 100);
    EXPECT_LT(detected_at, 128);
    EXPECT_NEAR(io.direction_latch(), detected_at, 1.0);
  });
  type_sweep(tc.keys, "90", "0", "0");
  tc.keys.key('e');
  tc.keys.then([&] {
    EXPECT_EQ(io.direction_latch(), 155);
    EXPECT_NEAR(io.rotor_position(), 155, 0.5);
    EXPECT_EQ(tc.row(9), padded("Suunta: Ohjaus valmis"));
    EXPECT_EQ(tc.row(6).substr(0, 29), "Ohjausluku            = 155.0");
  });
  tc.keys.key('e');
  ASSERT_EQ(tc.run([&] { exerciser_dialog(s, tc.con, port); }), 0);

  // Row 9 flashed once per 400 ms while the rotor turned (40 units or so at
  // 20 a second: about five passes).
  const auto passes = static_cast<int>(row9.size() / 2);
  EXPECT_GE(passes, 4);
  EXPECT_LE(passes, 8);
  for (std::size_t i = 0; i < row9.size(); ++i)
    EXPECT_EQ(row9[i], i % 2 ? padded("Suunta: Muuttuu") : spaces(80)) << i;
}

TEST(Rotako, StartsFromTheStationFilesInTheDirectory) {
  const test::TempDir dir("rotako_dialog_test");
  test::write_station_files(dir.path(), 2);

  ScriptedConsole tc;
  RecordingPort io;
  io.always(632 + 1, kPresent | kReady);
  RotorPort port{io, [&](unsigned ms) { tc.con.delay(ms); }};
  tc.keys.key(' ');  // constants screen
  tc.keys.then([&] { EXPECT_EQ(tc.row(14).substr(27, 22), "Rinnakkaisportti  Lpt2"); });
  tc.keys.key(' ');  // title screen
  type_sweep(tc.keys, "91", "0", "0");
  tc.keys.type("ee");
  EXPECT_EQ(tc.run([&] { rotako(tc.con, port, dir.path()); }), 0);
  std::vector<std::uint8_t> sent;
  for (const auto& a : io.log)
    if (a.write && a.address == 632) sent.push_back(a.value);
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{0, 156}));  // the detection sweep, then 91 degrees
}

}  // namespace
}  // namespace hri
