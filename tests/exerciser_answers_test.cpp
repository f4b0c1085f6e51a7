// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's exerciser dialog taking its answers: the yes/no questions, what
// is left on an answer's line, a restart, a step of zero and text that is
// no number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/exerciser_dialog.h"
#include "support/rows.h"

namespace hri {
namespace {

using test::DialogFixture;
using test::padded;
using test::spaces;
using test::type_sweep;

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
        if (k.kind == KeyEvent::Kind::kExtended)
          f.tc.keys.scan(k.code);
        else
          f.tc.keys.key(k.code);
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
  f.tc.keys.then(
      [&] { EXPECT_EQ(f.tc.row(16), padded("Suuntakorjaus nyt 0.0 Muutetaan k/e ? ")); });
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
  f.tc.keys.then(
      [&] { EXPECT_EQ(f.tc.row(14), padded("Kulma muuttuu portain. Porras asteissa ? ")); });
  f.tc.keys.type("10\r").key('e').key('e').key('e');
  ASSERT_EQ(f.run(), 0);
  ASSERT_EQ(f.cycles.size(), 2u);
  EXPECT_NEAR(f.cycles[0].wanted, 0, 1e-9);
  EXPECT_NEAR(f.cycles[1].wanted, 10, 1e-9);
  EXPECT_EQ(f.tc.keys.remaining(), 0u);
}

TEST(ExerciserDialog, TypedTextThatIsNoNumberEndsWith106) {
  DialogFixture f;
  f.tc.keys.key(' ').type("abc\r");
  EXPECT_EQ(f.run(), 106);
}

}  // namespace
}  // namespace hri
