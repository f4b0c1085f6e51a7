// ROTAKO's exerciser dialog on a scripted keyboard, a fake clock and a
// recording port: the title screen, the detection wait, the sweep questions
// and the directions a sweep visits, corrections and restarts.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>

#include "config/records.h"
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
using test::padded;
using test::RecordingPort;
using test::ScriptedConsole;
using test::TestConsole;

using test::kInhibit;
using test::kPresent;
using test::kReady;

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One control cycle as the direction card saw it.
struct Cycle {
  double wanted, correction;
  std::uint8_t sent;
};

struct DialogFixture {
  ScriptedConsole tc;
  RecordingPort io;
  RotorPort port{io, [this](unsigned ms) { tc.con.delay(ms); }};
  ExerciserState s;
  std::vector<Cycle> cycles;  // control-mode cycles, at their strobed write

  explicit DialogFixture(std::int16_t lpt = 1) {
    s.lpt_number = lpt;
    s.constants = test::sample_constants();
    io.always(port_set_for(lpt).status, kPresent | kReady);
    io.on_access = [this](const test::Access& a) {
      if (a.write && a.address == port.port_set().data && !s.detection_mode)
        cycles.push_back({static_cast<double>(s.wanted_direction.value()),
                          static_cast<double>(s.direction_correction.value()), a.value});
    };
  }
  int run() { return tc.run([&] { exerciser_dialog(s, tc.con, port); }); }
};

// The title screen's key, then the three numbers of a sweep.
void type_sweep(test::ScriptedKeyboard& keys, const std::string& start, const std::string& range,
                const std::string& step) {
  keys.type(start + "\r").type(range + "\r").type(step + "\r");
}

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
    EXPECT_TRUE(CellsAre(s, 3, 8,
                         "Ohjaa antennien suuntaa ohjelmien SELKAMO.EXE ja VIRTALO.EXE ohjausosalla",
                         14, 0));
    EXPECT_TRUE(CellsAre(s, 5, 10,
                         "Käyttää ohjaustiedostoa ROTAOPAR.DTA, mutta ei siinä olevaa ohjauksen" +
                             spaces(7),
                         14, 0));
    EXPECT_TRUE(CellsAre(s, 1, 11,
                         spaces(11) + " kulmakynnystä t.s. suuntamuutosta, jonka ylitys vasta", 14,
                         0));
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
      {"-1e30", "10", "10", {static_cast<double>(std::fmod(360.0L - std::fmod(1e30L, 360.0L), 360.0L))}},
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
    f.tc.keys.then([&] {
      EXPECT_EQ(f.tc.row(16), padded("Suuntakorjaus nyt 0.0 Muutetaan k/e ? "));
    });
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

TEST(ExerciserDialog, YesNoQuestionsTakeLowerCaseAndArrowKeys) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    bool change;
  } cases[] = {
      {"K", {{KeyEvent::Kind::kChar, 'K'}}, true},
      {"k", {{KeyEvent::Kind::kChar, 'k'}}, true},
      {"left arrow", {{KeyEvent::Kind::kExtended, 75}}, true},
      {"x then k", {{KeyEvent::Kind::kChar, 'x'}, {KeyEvent::Kind::kChar, 'k'}}, true},
      {"up arrow then e", {{KeyEvent::Kind::kExtended, 72}, {KeyEvent::Kind::kChar, 'e'}}, false},
      {"e", {{KeyEvent::Kind::kChar, 'e'}}, false},
      {"E", {{KeyEvent::Kind::kChar, 'E'}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogFixture f;
    f.tc.keys.key(' ');
    type_sweep(f.tc.keys, "0", "10", "5");
    // The first correction question, the one between cycles, and the restart.
    for (int question = 0; question < 3; ++question) {
      for (const auto& k : c.keys) {
        if (k.kind == KeyEvent::Kind::kExtended) f.tc.keys.scan(k.code);
        else f.tc.keys.key(k.code);
      }
      if (c.change && question < 2) f.tc.keys.type(question == 0 ? "4\r" : "6\r");
      if (c.change && question == 2) {
        type_sweep(f.tc.keys, "100", "0", "0");
        f.tc.keys.type("ee");
      }
    }
    ASSERT_EQ(f.run(), 0);
    EXPECT_EQ(f.tc.keys.remaining(), 0u);
    ASSERT_EQ(f.cycles.size(), c.change ? 3u : 2u);
    EXPECT_EQ(f.cycles[0].correction, c.change ? 4 : 0);
    EXPECT_EQ(f.cycles[1].correction, c.change ? 6 : 0);
    if (c.change) {
      EXPECT_NEAR(f.cycles[2].wanted, 100, 1e-9);
    }
  }
}

TEST(ExerciserDialog, RestOfACorrectionLineFeedsTheNextRead) {
  // The 7 after "5 " becomes the correction asked between cycles.
  {
    DialogFixture f;
    f.tc.keys.key(' ');
    type_sweep(f.tc.keys, "0", "20", "10");
    f.tc.keys.key('k').type("5 7\r").key('k').key('e');
    ASSERT_EQ(f.run(), 0);
    ASSERT_EQ(f.cycles.size(), 2u);
    EXPECT_EQ(f.cycles[0].correction, 5);
    EXPECT_EQ(f.cycles[1].correction, 7);
    EXPECT_NEAR(f.cycles[1].wanted, 10, 1e-9);
    EXPECT_EQ(f.tc.keys.remaining(), 0u);
  }
  // After a restart it is the start direction, and the rest of its line
  // ("8") is dropped.
  {
    DialogFixture f;
    f.tc.keys.key(' ');
    type_sweep(f.tc.keys, "0", "0", "0");
    f.tc.keys.key('k').type("5 7 8\r").key('k');
    f.tc.keys.type("0\r0\r").key('e').key('e');
    ASSERT_EQ(f.run(), 0);
    ASSERT_EQ(f.cycles.size(), 2u);
    EXPECT_EQ(f.cycles[0].correction, 5);
    EXPECT_NEAR(f.cycles[1].wanted, 7, 1e-9);
    EXPECT_EQ(f.cycles[1].correction, 0);
    EXPECT_EQ(f.tc.keys.remaining(), 0u);
  }
}

TEST(ExerciserDialog, RestOfEachSweepAnswerLineIsDropped) {
  // Start, range and step each drop what follows them on their line: the
  // 1, 2 and 3 are never read.
  DialogFixture f;
  f.tc.keys.key(' ').type("0 1\r20 2\r10 3\r");
  f.tc.keys.then([&] {
    EXPECT_EQ(f.tc.row(12), padded("Ohjausalue   0 ...  20 astetta"));
    EXPECT_EQ(f.tc.row(14), padded("Kulma muuttuu portain. Porras asteissa ? 10 3"));
  });
  f.tc.keys.key('e').key('e').key('e');
  ASSERT_EQ(f.run(), 0);
  ASSERT_EQ(f.cycles.size(), 2u);
  EXPECT_NEAR(f.cycles[0].wanted, 0, 1e-9);
  EXPECT_NEAR(f.cycles[1].wanted, 10, 1e-9);
  EXPECT_EQ(f.cycles[1].correction, 0);
  EXPECT_EQ(f.tc.keys.remaining(), 0u);
}

TEST(ExerciserDialog, RestartKeepsNoCorrection) {
  DialogFixture f;
  f.tc.keys.key(' ');
  type_sweep(f.tc.keys, "30", "10", "10");
  f.tc.keys.key('k').type("12\r").key('k');
  f.tc.keys.then([&] {
    EXPECT_EQ(f.tc.row(10), padded("Ohjauksen aloitussuunta (0...360 astetta) ? "));
    for (int row : {3, 4, 5, 6, 9, 16}) EXPECT_EQ(f.tc.row(row), spaces(80)) << row;
  });
  type_sweep(f.tc.keys, "40", "10", "10");
  f.tc.keys.then([&] {
    EXPECT_EQ(f.tc.row(16), padded("Suuntakorjaus nyt 0.0 Muutetaan k/e ? "));
  });
  f.tc.keys.key('e').key('e');
  ASSERT_EQ(f.run(), 0);
  ASSERT_EQ(f.cycles.size(), 2u);
  EXPECT_EQ(f.cycles[0].correction, 12);
  EXPECT_NEAR(f.cycles[1].wanted, 40, 1e-9);
  EXPECT_EQ(f.cycles[1].correction, 0);
  // The detection wait ran once, before the first sweep: its sweep inhibit
  // and control ready reads, then control present and ready per cycle.
  int status_reads = 0;
  for (const auto& a : f.io.log)
    if (!a.write && a.address == 889) ++status_reads;
  EXPECT_EQ(status_reads, 2 + 2 * 2);
}

TEST(ExerciserDialog, StepOfZeroWithARangeIsAskedAgain) {
  DialogFixture f;
  f.tc.keys.key(' ').type("0\r20\r").type("0\r");
  f.tc.keys.then([&] {
    EXPECT_EQ(f.tc.row(14), padded("Kulma muuttuu portain. Porras asteissa ? "));
    EXPECT_EQ(f.tc.row(12), padded("Ohjausalue   0 ...  20 astetta"));
    EXPECT_EQ(f.tc.screen().cursor_row(), 14);
    EXPECT_TRUE(f.cycles.empty());
  });
  f.tc.keys.type("-0\r");
  f.tc.keys.then([&] { EXPECT_EQ(f.tc.row(14), padded("Kulma muuttuu portain. Porras asteissa ? ")); });
  f.tc.keys.type("10\r").key('e').key('e').key('e');
  ASSERT_EQ(f.run(), 0);
  ASSERT_EQ(f.cycles.size(), 2u);
  EXPECT_NEAR(f.cycles[0].wanted, 0, 1e-9);
  EXPECT_NEAR(f.cycles[1].wanted, 10, 1e-9);
  EXPECT_EQ(f.tc.keys.remaining(), 0u);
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
      if (status_reads == 0 || status_reads == 257) inhibit_read_at.push_back(f.tc.clock.elapsed_ms());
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

TEST(ExerciserDialog, TypedTextThatIsNoNumberEndsWith106) {
  DialogFixture f;
  f.tc.keys.key(' ').type("abc\r");
  EXPECT_EQ(f.run(), 106);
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
