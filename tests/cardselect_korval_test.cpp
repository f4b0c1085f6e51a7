// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardselect/korval.h"
#include "console/colours.h"
#include "support/fakes.h"
#include "support/port_dialog.h"
#include "support/rows.h"
#include "support/screens.h"

namespace hri::test {
namespace {

// Runs korval() against a faked console and parallel port and checks its screens, its port
// accesses and its exit code. Each test first queues the whole dialogue as keys, with checks put
// between them through then(), and only afterwards does run() start the program that works the
// queue off. A check therefore sees the screen as it stands once the keys before it are used up.
// Port reads can be scripted with io.reads(), and the accesses gathered in io.log can be compared
// after the run. Columns and rows count from 1.
const std::string kBlankRow(80, ' ');
// The closing blank belongs to the prompt: with it the text fills 33 columns, so the cursor waits
// for the answer at column 34.
constexpr const char* kPortPrompt = "Liitäntä Lpt1 <1> tai Lpt2 <2> ? ";
constexpr const char* kCardPrompt = "Suuntakortti <s> tai korkeuskortti <k> ? ";

class KorvalTest : public PortDialogTest {
 protected:
  // The result is 0 after a normal end and the error number when the dialogue breaks off, as with
  // letters at the port question. Queue all keys before the call, since it returns only when the
  // program has ended.
  int run() {
    return t.run([this] { korval(t.con, port); });
  }
  // Title key and port answer, as typed.
  void start(std::string_view port_answer = "1\r") { t.keys.key(' ').type(port_answer); }
};

// Letters of the second picture given to ScreenIs, which repeats the text with each character
// replaced by its colour. The checks with CellsAre give the same colours as numbers: 10 is light
// green, 11 light cyan, 14 yellow.
const test::Legend kKorvalColours = {
    {'C', {kLightCyan}}, {'G', {kLightGreen}}, {'Y', {kYellow}},
    {'R', {kLightRed}},  {'B', {kLightBlue}},
};

TEST_F(KorvalTest, TitleScreen) {
  bool seen = false;
  // No key stands before this check, so it sees the title as the program first waits for input.
  t.keys.then([&] {
    seen = true;
    EXPECT_TRUE(ScreenIs(s(), R"(




                                 * KORVAL *


       Ohjelma "VILKERI Ham Rotor Interface" kokeilemiseksi.



Ohjelman tarkoitus

Ohjelma tutkii, toimivatko mikron sisäiset valinnat "suuntakortti" ja
"korkeuskortti" oikein.


Ohjelman toiminta on riippumaton siitä, onko ohjauskortti kytkettynä.

                                                              17.12.91 ORMIK
)",
                         R"(




                                 C CCCCCC C


       GGGGGGG GGGGGGGG GGG GGGGG GGGGGGGGGG GGGGGGGGGGGGGGG



YYYYYYYY YYYYYYYYY

YYYYYYY YYYYYYY YYYYYYYYYY YYYYYY YYYYYYYY YYYYYYYY YYYYYYYYYYYYYY YY
YYYYYYYYYYYYYYY YYYYYYY


RRRRRRRR RRRRRRRR RR RRRRRRRRRRR RRRRRR RRRR RRRRRRRRRRRR RRRRRRRRRRR

                                                              BBBBBBBB BBBBB
)",
                         kKorvalColours));
  });
  t.keys.key(' ').then([&] {
    // Any key goes on to the port question on a clear screen.
    EXPECT_TRUE(CellsAre(s(), 1, 12, kPortPrompt, 11));
    // Row 5 held the title line, so a blank row here shows that the old screen was cleared and not
    // just written over.
    EXPECT_EQ(t.row(5), kBlankRow);
  });
  // Port 1, the direction card, a key to leave the test screen and e at the restart question bring
  // the program to a normal end.
  t.keys.type("1\r").key('s').key(' ').key('e');
  EXPECT_EQ(run(), 0);
  // A check that is never reached can't fail, so the flag proves that it did run.
  EXPECT_TRUE(seen);
}

// The whole test screen of the direction card on LPT1, the control
// register reading 165 (10100101) before the select.
TEST_F(KorvalTest, WholeTestScreenOfTheDirectionCard) {
  // One value is for the read into u and one for the first select. That select writes 165 Or 8 =
  // 173 (10101101), and later reads give back what was written, so all three rows show 173 and not
  // 165.
  io.reads(890, {0xA5, 0xA5});
  start("1\r");
  bool seen = false;
  t.keys.key('s').then([&] {
    seen = true;
    EXPECT_TRUE(ScreenIs(s(), R"(

    VALINNAN "KORKEUSKORTTI TAI "SUUNTAKORTTI" TESTAUS

    Suuntakortti

    Liitin no                                           17 16 14  1

    Muuttuja u = 173                --->     1  0  1  0  1  1  0  1

    Port[890] =  173                --->     1  0  1  0  1  1  0  1

    u Or $08 =  173                 --->     1  0  1  0  1  1  0  1
                                                         *
                                           no 17 ulostulo on tälle käänteinen

    NYT ON OLTAVA VALITTUNA SUUNTAKORTTI

    Datat mikro ---> ohjauskortit. Portti Lpt1

    Liitäntä no 17 (bitti no 3) viimeisellä rivillä on:

    Käänteinen LO(0) eli HI (1), kun mikro on valinnut korkeuskortin
    Käänteinen HI(1) eli LO (0), kun mikro on valinnut suuntakortin
)",
                         R"(

    GGGGGGGG GGGGGGGGGGGGGG GGG GGGGGGGGGGGGGG GGGGGGG

    CCCCCCCCCCCC

    GGGGGG GG                                           GG GG GG  G

    YYYYYYYY Y Y YYY                YYYY     Y  Y  Y  Y  Y  Y  Y  Y

    YYYYYYYYY Y  YYY                YYYY     Y  Y  Y  Y  Y  Y  Y  Y

    Y YY YYY Y  YYY                 YYYY     Y  Y  Y  Y  Y  Y  Y  Y
                                                         C
                                           CC CC CCCCCCCC CC CCCCC CCCCCCCCCC

    CCC CC CCCCCC CCCCCCCCC CCCCCCCCCCCC

    CCCCC CCCCC CCCC CCCCCCCCCCCCC CCCCCC CCCC

    YYYYYYYY YY YY YYYYYY YY YY YYYYYYYYYYY YYYYYYY YYY

    YYYYYYYYYY YYYYY YYY YY YYYY YYY YYYYY YY YYYYYYYY YYYYYYYYYYYYY
    YYYYYYYYYY YYYYY YYY YY YYYY YYY YYYYY YY YYYYYYYY YYYYYYYYYYYY
)",
                         kKorvalColours));
  });
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen);
}

TEST_F(KorvalTest, TestScreenBeforeTheCardIsChosen) {
  start();
  bool seen = false;
  // Queued after the port answer and before the card key, so it sees the screen while the card
  // question is open.
  t.keys.then([&] {
    seen = true;
    EXPECT_TRUE(CellsAre(s(), 5, 2, "VALINNAN \"KORKEUSKORTTI TAI \"SUUNTAKORTTI\" TESTAUS", 10));
    EXPECT_TRUE(CellsAre(s(), 5, 4, kCardPrompt, 14));
    EXPECT_EQ(t.row(6), row_of({{5, "Liitin no"}, {44, "             17 16 14  1"}}));
    EXPECT_TRUE(CellsAre(s(), 5, 6, "Liitin no", 10));
    EXPECT_TRUE(CellsAre(s(), 44, 6, "             17 16 14  1", 10));
    EXPECT_EQ(t.row(8), row_of({{5, "Bitti no"}, {45, " 7- 6- 5- 4- 3- 2- 1- 0"}}));
    EXPECT_TRUE(CellsAre(s(), 5, 8, "Bitti no", 14));
    EXPECT_TRUE(CellsAre(s(), 45, 8, " 7- 6- 5- 4- 3- 2- 1- 0", 14));
    EXPECT_TRUE(CellsAre(s(), 5, 20, "Liitäntä no 17 (bitti no 3) viimeisellä rivillä on:", 14));
    EXPECT_TRUE(CellsAre(
        s(), 1, 22, "    Käänteinen LO(0) eli HI (1), kun mikro on valinnut korkeuskortin", 14));
    EXPECT_TRUE(CellsAre(
        s(), 1, 23, "    Käänteinen HI(1) eli LO (0), kun mikro on valinnut suuntakortin", 14));
    // These are the rows not checked above: with 2, 4, 6, 8, 20, 22 and 23 they make up all 25, so
    // stray output on a row meant to be empty is caught.
    for (int r : {1, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 24, 25})
      EXPECT_EQ(t.row(r), kBlankRow) << "row " << r;
    EXPECT_TRUE(io.log.empty()) << "no port access before the card is chosen";
  });
  t.keys.key('s').key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen);
}

// One key at the card question and what the screen and the control register must then show. The
// card decides what happens to bit 3: k clears it with And $F7, s sets it with Or $08, and the
// other bits stay as they were read.
struct CardCase {
  const char* name;
  bool scan;  // a cursor or function key: code is its scan code
  std::uint8_t code;
  const char* card_text;
  const char* row12_label;  // with its number
  const char* row12_pattern;
  const char* now_selected;
  // In order: the write of the first select, then that of the second.
  std::vector<Access> control_writes;
  // GoogleTest finds this by the argument's type and prints the case name in place of the raw
  // bytes of the struct.
  friend void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }
};

class KorvalCardTest : public KorvalTest, public ::testing::WithParamInterface<CardCase> {};

// On LPT2: the control register reads 0 for the read into u and the first
// select, 4 for the second select (so u = 4), then 255 twice for row 10.
TEST_P(KorvalCardTest, ResultRows) {
  const CardCase& c = GetParam();
  // Elevation writes 0 And $F7 = 0 and then 4 And $F7 = 4; direction writes 0 Or 8 = 8 and then 4
  // Or 8 = 12. The 255 differs from u and from every value written, so row 10 can't pass by
  // showing either of those.
  io.reads(634, {0, 0, 4, 255, 255});
  start("2\r");
  // A scan key arrives as 0 followed by its code, so the card question gets two characters where a
  // letter gives one.
  if (c.scan)
    t.keys.scan(c.code);
  else
    t.keys.key(c.code);
  bool seen = false;
  t.keys.then([&] {
    seen = true;
    EXPECT_EQ(t.row(4), row_of({{5, c.card_text}}));
    EXPECT_TRUE(CellsAre(s(), 5, 4, c.card_text, 11));

    EXPECT_EQ(t.row(6), row_of({{5, "Liitin no"}, {44, "             17 16 14  1"}}));
    EXPECT_EQ(t.row(8),
              row_of({{5, "Muuttuja u =   4"}, {37, "--->"}, {45, " 0  0  0  0  0  1  0  0"}}));
    EXPECT_EQ(t.row(10),
              row_of({{5, "Port[634] =  255"}, {37, "--->"}, {45, " 1  1  1  1  1  1  1  1"}}));
    EXPECT_EQ(t.row(12), row_of({{5, c.row12_label}, {37, "--->"}, {45, c.row12_pattern}}));
    // The texts were compared above; taking them from the row itself leaves the colour as the
    // thing tested here.
    for (int r : {8, 10, 12}) {
      const std::string row = t.row(r);
      // Column 5 is index 4. The search backwards from index 35 stops at the last digit of the
      // label, short of the arrow at column 37. With "u And $F7 =    4" that is index 19, so the
      // length is 19 - 3 = 16.
      EXPECT_TRUE(CellsAre(s(), 5, r, row.substr(4, row.find_last_not_of(' ', 35) - 3), 14));
      EXPECT_TRUE(CellsAre(s(), 37, r, "--->", 14));
      // Eight digits three columns apart, with one leading blank, take 23 columns, 45 to 67.
      EXPECT_TRUE(CellsAre(s(), 45, r, row.substr(44, 23), 14));
    }
    // The star marks bit 3. The digit of bit 7 stands at column 46 and each lower bit three
    // columns further right, so bit 3 is at 46 + 4 * 3 = 58.
    EXPECT_EQ(t.row(13), row_of({{58, "*"}}));
    EXPECT_TRUE(CellsAre(s(), 58, 13, "*", 11));
    EXPECT_TRUE(CellsAre(s(), 44, 14, "no 17 ulostulo on tälle käänteinen", 11));
    EXPECT_EQ(t.row(15), kBlankRow);
    EXPECT_EQ(t.row(16), row_of({{1, c.now_selected}}));
    EXPECT_TRUE(CellsAre(s(), 1, 16, c.now_selected, 11));
    EXPECT_EQ(t.row(17), kBlankRow);
    EXPECT_EQ(t.row(18), row_of({{1, "    Datat mikro ---> ohjauskortit. Portti Lpt2"}}));
    EXPECT_TRUE(CellsAre(s(), 1, 18, "    Datat mikro ---> ohjauskortit. Portti Lpt2", 11));
    EXPECT_EQ(s().cursor_col(), 1);
    EXPECT_EQ(s().cursor_row(), 24);
    EXPECT_EQ(s().attr.fg, 14);
  });
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen);
  // Compared after the run, so that a write made on leaving the test screen would show as well.
  EXPECT_EQ(io.writes(), c.control_writes) << test::to_string(io.log);
}

// The two scan cases expect exactly what the letter cases do. The case names become part of the
// test names, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Cards, KorvalCardTest,
    ::testing::Values(CardCase{"Elevation",
                               false,
                               'k',
                               "Korkeuskortti",
                               "u And $F7 =    4",
                               " 0  0  0  0  0  1  0  0",
                               "    NYT ON OLTAVA VALITTUNA KORKEUSKORTTI",
                               {Out(634, 0x00), Out(634, 0x04)}},
                      CardCase{"Direction",
                               false,
                               's',
                               "Suuntakortti",
                               "u Or $08 =   12",
                               " 0  0  0  0  1  1  0  0",
                               "    NYT ON OLTAVA VALITTUNA SUUNTAKORTTI",
                               {Out(634, 0x08), Out(634, 0x0C)}},
                      // The arrow and Delete keys answer by their second codes, 75 "K" and 83 "S".
                      CardCase{"LeftArrowIsK",
                               true,
                               75,
                               "Korkeuskortti",
                               "u And $F7 =    4",
                               " 0  0  0  0  0  1  0  0",
                               "    NYT ON OLTAVA VALITTUNA KORKEUSKORTTI",
                               {Out(634, 0x00), Out(634, 0x04)}},
                      CardCase{"DeleteIsS",
                               true,
                               83,
                               "Suuntakortti",
                               "u Or $08 =   12",
                               " 0  0  0  0  1  1  0  0",
                               "    NYT ON OLTAVA VALITTUNA SUUNTAKORTTI",
                               {Out(634, 0x08), Out(634, 0x0C)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers other than 1 and 2 ask again on row 12, touching no port; only the
// low 16 bits of the number count.
TEST_F(KorvalTest, PortQuestionAsksAgainUntilOneOrTwo) {
  t.keys.key(' ');
  for (const char* answer : {"0\r", "3\r", "-1\r"}) {
    t.keys.type(answer).then([&, answer] {
      // The 33 columns of the prompt and 47 blanks fill the row of 80, so an old answer left
      // behind the prompt would fail.
      EXPECT_TRUE(CellsAre(s(), 1, 12, std::string(kPortPrompt) + std::string(47, ' '), 11))
          << "after " << answer;
      EXPECT_EQ(s().cursor_row(), 12);
      EXPECT_TRUE(io.log.empty());
    });
  }
  // 65537 is 65536 + 1, so its low 16 bits are 1 and LPT1 is chosen.
  t.keys.type("65537\r").key('s').key(' ').key('e');
  EXPECT_EQ(run(), 0);
  // Without this the loop below would pass on an empty log.
  ASSERT_FALSE(io.log.empty());
  for (const Access& a : io.log) EXPECT_EQ(a.address, 890) << test::to_string(a);
}

// A cursor key ends the title; its second code (Left: 75, "K") is dropped by
// the port question and never reaches the card question.  Enter alone goes
// on at the start of row 13, and the repeated question clears only row 12.
TEST_F(KorvalTest, CursorKeyAtTheTitleAndEnterAloneAtThePortQuestion) {
  // The title takes the 0 of the Left key, and 75 still waits in front of the Enter. The Enter
  // gives no number, so the 3 is typed on row 13; being a wrong answer it brings the question back
  // on row 12, while the 3 stays visible.
  t.keys.scan(75).type("\r3\r").then([&] {
    EXPECT_TRUE(CellsAre(s(), 1, 12, std::string(kPortPrompt) + std::string(47, ' '), 11));
    EXPECT_EQ(t.row(13), row_of({{1, "3"}}));
    EXPECT_EQ(s().cursor_col(), 34);
    EXPECT_EQ(s().cursor_row(), 12);
  });
  t.keys.type("1\r").key('s').then([&] { EXPECT_EQ(t.row(4), row_of({{5, "Suuntakortti"}})); });
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  // Both writes set bit 3, for the direction card chosen by s. Had the 75 reached the card
  // question as K, they would be 0.
  EXPECT_EQ(io.writes(), (std::vector<Access>{Out(890, 0x08), Out(890, 0x08)}));
}

// The error number itself ends the program and is what run() returns; the port has not been
// touched by then.
TEST_F(KorvalTest, LettersAtThePortQuestionEndWithError106) {
  t.keys.key(' ').type("abc\r");
  EXPECT_EQ(run(), 106);
  EXPECT_TRUE(io.log.empty()) << test::to_string(io.log);
}

// With a control register that reads back what was written, one test reads
// into u, selects twice (read, write each) and reads twice for row 10; the
// three rows then agree.  Nothing but the control register is touched.
TEST_F(KorvalTest, PortAccessesOfOneTest) {
  io.reads(890, {0xA5, 0xA5});
  start("1\r");
  t.keys.key('s').then([&] {
    const std::string_view pattern = " 1  0  1  0  1  1  0  1";  // 173
    EXPECT_EQ(t.row(8), row_of({{5, "Muuttuja u = 173"}, {37, "--->"}, {45, pattern}}));
    EXPECT_EQ(t.row(10), row_of({{5, "Port[890] =  173"}, {37, "--->"}, {45, pattern}}));
    EXPECT_EQ(t.row(12), row_of({{5, "u Or $08 =  173"}, {37, "--->"}, {45, pattern}}));
  });
  t.keys.key(' ').key('e');
  EXPECT_EQ(run(), 0);
  // The first 165 goes into u. The first select reads 165 and writes 173 (0xAD), the second reads
  // 173 and writes it unchanged because bit 3 is already set, and the last two reads belong to row
  // 10.
  const std::vector<Access> want{In(890, 0xA5),  In(890, 0xA5), Out(890, 0xAD), In(890, 0xAD),
                                 Out(890, 0xAD), In(890, 0xAD), In(890, 0xAD)};
  EXPECT_EQ(io.log, want) << test::to_string(io.log);
}

// Left at the end of the test screen gives 0 there and then 75, "K", which
// answers the restart question at once: the whole test screen comes back on
// the same port and selects the card twice again.
TEST_F(KorvalTest, LeftArrowAtTheEndRestartsAtOnce) {
  start("2\r");
  t.keys.key('k').scan(75);
  bool seen = false;
  t.keys.then([&] {
    seen = true;
    EXPECT_TRUE(CellsAre(s(), 5, 2, "VALINNAN \"KORKEUSKORTTI TAI \"SUUNTAKORTTI\" TESTAUS", 10));
    EXPECT_TRUE(CellsAre(s(), 5, 4, kCardPrompt, 14));
    EXPECT_TRUE(CellsAre(s(), 5, 8, "Bitti no", 14));
    // Row 12 held the And $F7 result in the first pass, so a blank row shows that the screen was
    // built anew.
    EXPECT_EQ(t.row(12), kBlankRow);
    // Both writes come from the first pass; the second has not selected a card yet.
    EXPECT_EQ(io.writes().size(), 2u);
  });
  t.keys.key('s').key(' ');
  // Other keys ask the restart question again; lower case answers it.
  t.keys.key('x').then([&] {
    EXPECT_TRUE(CellsAre(s(), 10, 12, "Uudelleen alusta ? ", 14));
    EXPECT_EQ(t.row(12), row_of({{10, "Uudelleen alusta ? "}}));
  });
  t.keys.key('e');
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(t.keys.remaining(), 0u);
  // The first pass clears bit 3 of a register at 0, which gives 0 twice. The second sets it: 0 Or
  // 8 = 8, then 8 Or 8 = 8.
  const std::vector<Access> want{Out(634, 0x00), Out(634, 0x00), Out(634, 0x08), Out(634, 0x08)};
  EXPECT_EQ(io.writes(), want) << test::to_string(io.log);
}

}  // namespace
}  // namespace hri::test
