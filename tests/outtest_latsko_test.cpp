// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/colours.h"
#include "outtest/latsko.h"
#include "support/fakes.h"
#include "support/port_dialog.h"
#include "support/rows.h"
#include "support/screens.h"

namespace hri::test {
namespace {

const std::string kBlankRow(80, ' ');

class LatskoTest : public PortDialogTest {
 protected:
  int run() {
    return t.run([this] { latsko(t.con, port); });
  }
  // Title key, port answer, measuring answer and the ready key.
  void start(std::string_view port_answer, char measuring) {
    t.keys.key(' ').type(port_answer).key(static_cast<std::uint8_t>(measuring)).key(' ');
  }
  void keys_for_pauses(int n) {
    for (int i = 0; i < n; ++i) t.keys.key(' ');
  }
};

const test::Legend kLatskoColours = {
    {'C', {kLightCyan}}, {'G', {kLightGreen}}, {'Y', {kYellow}},
    {'g', {kGreen}},     {'B', {kLightBlue}},
};

TEST_F(LatskoTest, TitleAndQuestions) {
  t.keys.then([&] {
    EXPECT_TRUE(ScreenIs(s(), R"(



                                 * LATSKO *

       Ohjelman "VILKERI Ham Rotor Interface" kokeilemiseksi.

Ohjauskorttien ei tarvitse olla kytkettyinä rinnakkaisporttiin.

Ohjelman tarkoitus

Ohjelmalla voidaan todeta prosessorin rinnakkaisporttiin ja edelleen
latchiin  HC573  syöttämän datan muuttuminen verrattuna prosessoriin
syötettyyn dataan.







                                                         17.12.91 ORMIK
)",
                         R"(



                                 C CCCCCC C

       GGGGGGGG GGGGGGGG GGG GGGGG GGGGGGGGGG GGGGGGGGGGGGGGG

YYYYYYYYYYYYYY YY YYYYYYYY YYYY YYYYYYYYYYY YYYYYYYYYYYYYYYYYYY

YYYYYYYY YYYYYYYYY

YYYYYYYYYY YYYYYYY YYYYYY YYYYYYYYYYY YYYYYYYYYYYYYYYYYY YY YYYYYYYY
YYYYYYYY  YYYYY  YYYYYYYYY YYYYY YYYYYYYYYYY YYYYYYYYYY YYYYYYYYYYYY
YYYYYYYYYY YYYYYYY







                                                         BBBBBBBB BBBBB
)",
                         kLatskoColours));
  });
  t.keys.key(' ').then([&] {
    EXPECT_TRUE(
        CellsAre(s(), 1, 6, "Ulostulo-data ei muutu, jos portin valinta on virheellinen.", 14));
    EXPECT_TRUE(CellsAre(s(), 1, 8, "Liitäntä Lpt1 <1> tai Lpt2 <2> ? ", 11));
    EXPECT_EQ(t.row(4), kBlankRow);
  });
  // A wrong port number clears row 8 and asks again; no port is touched.
  t.keys.type("3\r").then([&] {
    EXPECT_TRUE(
        CellsAre(s(), 1, 8, "Liitäntä Lpt1 <1> tai Lpt2 <2> ? " + std::string(47, ' '), 11));
    EXPECT_TRUE(io.log.empty());
  });
  t.keys.type("65537\r").then([&] {
    EXPECT_TRUE(
        CellsAre(s(), 1, 10, "Jos haluat mitata rinnakkaisportin liitäntöjen tilan, ohjelma", 11));
    EXPECT_TRUE(
        CellsAre(s(), 1, 11, "keskeytetään jokaisen sisäänmenodatan muutoksen jälkeen.  Toi-", 11));
    EXPECT_TRUE(CellsAre(s(), 1, 12, "minta jatkuu painettaessa jotain näppäintä.", 11));
    EXPECT_TRUE(CellsAre(s(), 1, 14, "Suoritetaanko mittausta  k/e ? ", 11));
  });
  t.keys.key('x').then([&] {
    EXPECT_TRUE(CellsAre(s(), 1, 14, "Suoritetaanko mittausta  k/e ? " + std::string(49, ' '), 11));
  });
  t.keys.key('e').then([&] {
    EXPECT_TRUE(CellsAre(s(), 1, 16, "Paina jotain näppäintä, kun valmista", 14));
    EXPECT_TRUE(io.log.empty());
  });
  t.keys.key(' ').then([&] {
    // The end of the sweep: the measuring screen without the measuring line.
    EXPECT_TRUE(CellsAre(s(), 5, 3,
                         "PROSESSORIN SISÄÄNMENO VS PROSESSORIN ULOSTLO RINNAKKAISPORTTIIN", 14));
    EXPECT_EQ(t.row(7), row_of({{5, "Rinnakkaisportti Lpt1"}}));
    EXPECT_TRUE(CellsAre(s(), 5, 7, "Rinnakkaisportti Lpt1", 14));
    EXPECT_TRUE(CellsAre(s(), 5, 10, "Liitäntä no", 2));
    EXPECT_TRUE(CellsAre(s(), 41, 10, " 9  8  7  6  5  4  3  2", 2));
    EXPECT_TRUE(CellsAre(s(), 5, 11, "Bitti    no", 11));
    EXPECT_TRUE(CellsAre(s(), 41, 11, " 7- 6- 5- 4- 3- 2- 1- 0", 11));
    EXPECT_EQ(t.row(15), kBlankRow);
    EXPECT_TRUE(CellsAre(s(), 5, 18, "Data mikro ---> rinnakkaisportti", 11));
  });
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  ASSERT_FALSE(io.log.empty());
  EXPECT_EQ(io.log.front(), Out(888, 0));  // 65537 counts as 1: LPT1
}

// The whole measuring screen on LPT2 in measuring mode, paused after the
// value 5: the value lines in green and yellow under the pin and bit headers.
TEST_F(LatskoTest, WholeMeasuringScreenAtFive) {
  start("2\r", 'k');
  keys_for_pauses(5);
  bool seen = false;
  t.keys.then([&] {
    seen = true;
    EXPECT_TRUE(ScreenIs(s(), R"(


    PROSESSORIN SISÄÄNMENO VS PROSESSORIN ULOSTLO RINNAKKAISPORTTIIN



    Rinnakkaisportti Lpt2


    Liitäntä no                          9  8  7  6  5  4  3  2
    Bitti    no                          7- 6- 5- 4- 3- 2- 1- 0
    Data in:                   5    ---> 0  0  0  0  0  1  0  1
    Port[632] data out:        5    ---> 0  0  0  0  0  1  0  1

    MIITTAUS   Ohjelma etenee painettaessa jotain näppäintä


    Data mikro ---> rinnakkaisportti
)",
                         R"(


    YYYYYYYYYYY YYYYYYYYYY YY YYYYYYYYYYY YYYYYYY YYYYYYYYYYYYYYYYYY



    YYYYYYYYYYYYYYYY YYYY


    gggggggg gg                          g  g  g  g  g  g  g  g
    CCCCC    CC                          CC CC CC CC CC CC CC C
    gggg ggg                   g    gggg g  g  g  g  g  g  g  g
    YYYYYYYYY YYYY YYYY        Y    YYYY Y  Y  Y  Y  Y  Y  Y  Y

    CCCCCCCC   CCCCCCC CCCCCC CCCCCCCCCCCC CCCCCC CCCCCCCCC


    CCCC CCCCC CCCC CCCCCCCCCCCCCCCC
)",
                         kLatskoColours));
    EXPECT_EQ(s().cursor_col(), 79);
    EXPECT_EQ(s().cursor_row(), 24);
  });
  // The sixth pause key, then Ctrl-C ends the sweep.
  t.keys.key(' ').ctrl_break();
  EXPECT_EQ(run(), 255);
  EXPECT_TRUE(seen);
}

TEST_F(LatskoTest, LettersAtThePortQuestionEndWithError106) {
  t.keys.key(' ').type("abc\r");
  EXPECT_EQ(run(), 106);
  EXPECT_TRUE(io.log.empty()) << test::to_string(io.log);
}

// In measuring mode the sweep waits for a key after each value; the hook
// before the sixth pause key sees v = 5 on both value lines.
TEST_F(LatskoTest, ValueLinesForFive) {
  start("1\r", 'k');
  keys_for_pauses(5);
  bool seen = false;
  t.keys.then([&] {
    seen = true;
    // Row 12: cleared from column 5 and written in green.
    EXPECT_EQ(
        t.row(12),
        row_of({{5, "Data in: "}, {30, "  5"}, {33, "    --->"}, {41, " 0  0  0  0  0  1  0  1"}}));
    EXPECT_TRUE(CellsAre(s(), 5, 12, t.row(12).substr(4), 2));
    EXPECT_TRUE(CellsAre(s(), 1, 12, "    ", 14));
    // Row 13: the read-back, in yellow, with the data register's address.
    EXPECT_EQ(t.row(13), row_of({{5, "Port[888] data out:"},
                                 {30, "  5"},
                                 {33, "    --->"},
                                 {41, " 0  0  0  0  0  1  0  1"}}));
    EXPECT_TRUE(CellsAre(s(), 1, 13, t.row(13), 14));
    for (int k = 0; k <= 7; ++k) {
      const int col = 42 + 3 * (7 - k);
      EXPECT_EQ(s().text_at(col, 11, 1), std::to_string(k));
      EXPECT_EQ(s().text_at(col, 12, 1), (5 >> k) & 1 ? "1" : "0");
    }
    EXPECT_TRUE(
        CellsAre(s(), 5, 15, "MIITTAUS   Ohjelma etenee painettaessa jotain näppäintä", 11));
    EXPECT_EQ(s().cursor_col(), 79);
    EXPECT_EQ(s().cursor_row(), 24);
    EXPECT_EQ(io.log.size(), 6u * 5u);  // values 0 to 5 so far
  });
  keys_for_pauses(251);
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ(t.clock.elapsed_ms(), 0u) << "measuring mode waits for keys, not time";
}

// Without measuring mode: 256 values in order, each a strobed data write and
// one read-back, each followed by 1000 ms; then the end-of-sweep key.
TEST_F(LatskoTest, SweepWithoutMeasuring) {
  io.always(890, 0x0C);
  std::vector<std::string> shown;  // row 12's number at the start of each second
  t.clock.on_sleep = [&](unsigned ms) {
    const std::uint64_t started = t.clock.elapsed_ms() - ms;
    if (started % 1000 == 0) shown.push_back(s().text_at(30, 12, 3) + "|" + s().text_at(30, 13, 3));
  };
  start("1\r", 'e');
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);

  std::vector<Access> want;
  std::vector<std::string> want_shown;
  for (int v = 0; v <= 255; ++v) {
    const auto b = static_cast<std::uint8_t>(v);
    want.insert(want.end(),
                {Out(888, b), In(890, 0x0C), Out(890, 0x0D), Out(890, 0x0C), In(888, b)});
    want_shown.push_back(number3(v) + "|" + number3(v));
  }
  EXPECT_EQ(io.log, want) << test::to_string(io.log);
  EXPECT_EQ(shown, want_shown);
  EXPECT_EQ(t.clock.elapsed_ms(), 256u * 1000u);
}

// The read-back shows what the data register gives, not what was sent.
TEST_F(LatskoTest, ReadBackShowsTheDataRegister) {
  io.always(632, 0xF0);
  start("2\r", 'k');
  bool seen = false;
  t.keys.then([&] {
    seen = true;
    EXPECT_EQ(t.row(12).substr(29, 34), "  0    ---> 0  0  0  0  0  0  0  0");
    EXPECT_EQ(t.row(13), row_of({{5, "Port[632] data out:"},
                                 {30, "240"},
                                 {33, "    --->"},
                                 {41, " 1  1  1  1  0  0  0  0"}}));
  });
  keys_for_pauses(256);
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen);
}

// Left at the measuring question gives 0 (asked again), then "K": measuring
// mode.  In it a cursor key moves the sweep on by two values, one per code.
TEST_F(LatskoTest, CursorKeyMovesMeasuringOnByTwo) {
  t.keys.key(' ').type("1\r").scan(75).key(' ');
  t.keys.then([&] {
    EXPECT_EQ(s().text_at(30, 12, 3), "  0");
    EXPECT_EQ(io.log.size(), 5u);
  });
  t.keys.scan(77).then([&] {
    EXPECT_EQ(s().text_at(30, 12, 3), "  2");
    EXPECT_EQ(io.log.size(), 15u);
  });
  keys_for_pauses(254);  // values 2 to 255
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ(t.clock.elapsed_ms(), 0u);
}

// A cursor key at the ready prompt leaves its second code waiting: in
// measuring mode it is the first pause's key, otherwise the end-of-sweep key,
// so the continue question comes at once after the last pause.
TEST(LatskoReadyPrompt, CursorKeyLeavesItsSecondCode) {
  for (const char measuring : {'k', 'e'}) {
    SCOPED_TRACE(measuring);
    ScriptedConsole t;
    RecordingPort io;
    RotorPort port{io, [&t](unsigned ms) { t.con.delay(ms); }};
    t.keys.key(' ').type("1\r").key(static_cast<std::uint8_t>(measuring)).scan(77);
    if (measuring == 'k') {
      t.keys.then([&] {
        EXPECT_EQ(t.screen().text_at(30, 12, 3), "  1") << "value 0's pause took the second code";
      });
      for (int i = 0; i < 256; ++i) t.keys.key(' ');  // pauses of 1..255, end-of-sweep key
    }
    t.keys.then([&] {
      EXPECT_EQ(t.row(23), row_of({{5, "Jatkan k/e ? "}}));
      EXPECT_EQ(t.clock.elapsed_ms(), measuring == 'k' ? 0u : 256u * 1000u);
    });
    t.keys.key('e');
    EXPECT_EQ(t.run([&] { latsko(t.con, port); }), 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(io.log.size(), 256u * 5u);
  }
}

// K at the continue question goes back to the port choice, not the title,
// and the next cycle asks everything again and sweeps on the new port.
TEST_F(LatskoTest, ContinueReturnsToThePortChoice) {
  start("1\r", 'e');
  t.keys.key(' ').then([&] {
    EXPECT_EQ(t.row(23), row_of({{5, "Jatkan k/e ? "}}));
    EXPECT_TRUE(CellsAre(s(), 5, 23, "Jatkan k/e ? ", 14));
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(t.row(r), kBlankRow) << "row " << r;
  });
  t.keys.key('q').then([&] { EXPECT_EQ(t.row(23), row_of({{5, "Jatkan k/e ? "}})); });
  t.keys.key('k').then([&] {
    EXPECT_TRUE(
        CellsAre(s(), 1, 6, "Ulostulo-data ei muutu, jos portin valinta on virheellinen.", 14));
    EXPECT_TRUE(CellsAre(s(), 1, 8, "Liitäntä Lpt1 <1> tai Lpt2 <2> ? ", 11));
    EXPECT_EQ(t.row(4), kBlankRow) << "no title";
  });
  t.keys.type("2\r").key('e').key(' ');
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  ASSERT_EQ(io.log.size(), 2u * 256u * 5u);
  EXPECT_EQ(io.log[256 * 5], Out(632, 0));
  EXPECT_EQ(io.log.back(), In(632, 255));
  EXPECT_EQ(t.clock.elapsed_ms(), 2u * 256u * 1000u);
}

}  // namespace
}  // namespace hri::test
