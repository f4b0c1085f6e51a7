// SPDX-License-Identifier: GPL-2.0-or-later
// The screen model and the console's screen operations: wrap, scroll, bell,
// clearing, cursor moves, colours, widths, and when the screen is shown.
#include <gtest/gtest.h>

#include "support/fakes.h"

namespace hri {
namespace {

using test::CellsAre;
using test::TestConsole;

// Drives the console through TestConsole and checks the screen model behind it, where columns and
// rows count from 1 and the attribute starts as 7 on 0. The expected text and colours are compared
// cell by cell through CellsAre, and the cursor is read from the screen itself. Tests of single
// operations call the console directly. The two at the end go through run, which turns a halt into
// an exit code and shows the final screen once more.
TEST(ConsoleScreen, WritesWrapPastColumn80) {
  TestConsole t;
  t.con.go_to(78, 3);
  t.con.write("abcd");
  EXPECT_TRUE(CellsAre(t.screen(), 78, 3, "abc", 7));
  EXPECT_TRUE(CellsAre(t.screen(), 1, 4, "d", 7));
  EXPECT_EQ(t.screen().cursor_col(), 2);
  EXPECT_EQ(t.screen().cursor_row(), 4);

  // A character in column 80 moves the cursor on to the next row at once.
  t.con.go_to(79, 5);
  t.con.write("xy");
  EXPECT_EQ(t.screen().cursor_col(), 1);
  EXPECT_EQ(t.screen().cursor_row(), 6);
}

TEST(ConsoleScreen, ScrollsUpBelowRow25) {
  TestConsole t;
  t.con.go_to(1, 1);
  t.con.write("first");
  t.con.go_to(1, 2);
  t.con.write("second");
  t.con.go_to(1, 25);
  t.con.text_background(1);
  // The line end in row 25 scrolls everything up one row: "second" moves from row 2 to row 1 and
  // "last" from 25 to 24. Background 1 is set first so that the blank row scrolled in can be told
  // from an untouched one.
  t.con.write_line("last");
  EXPECT_TRUE(CellsAre(t.screen(), 1, 1, "second", 7));
  EXPECT_TRUE(CellsAre(t.screen(), 1, 24, "last", 7, 1));
  // The new bottom row is blank in the current attribute.
  EXPECT_TRUE(CellsAre(t.screen(), 1, 25, std::string(80, ' '), 7, 1));
  EXPECT_EQ(t.screen().cursor_col(), 1);
  EXPECT_EQ(t.screen().cursor_row(), 25);

  // Writing the very last cell scrolls as well.
  t.con.go_to(80, 25);
  t.con.write("z");
  EXPECT_TRUE(CellsAre(t.screen(), 80, 24, "z", 7, 1));
  EXPECT_EQ(t.screen().cursor_row(), 25);
  EXPECT_EQ(t.screen().cursor_col(), 1);
}

TEST(ConsoleScreen, ControlCharacters) {
  TestConsole t;
  t.con.go_to(10, 4);
  t.con.write("ab\a");
  EXPECT_EQ(t.screen().bells(), 1u);
  EXPECT_EQ(t.screen().cursor_col(), 12);  // the bell takes no cell
  // Index 9 of the row text is column 10. The blank after "ab" shows that the bell wrote nothing.
  EXPECT_EQ(t.screen().row_text(4).substr(9, 3), "ab ");

  t.con.write("\b\bX");  // back two columns, no erasing
  EXPECT_TRUE(CellsAre(t.screen(), 10, 4, "Xb", 7));
  // A line feed alone keeps the column, unlike write_line, which also returns to column 1.
  t.con.write("\rY\n");  // column 1, then down one row, column kept
  EXPECT_TRUE(CellsAre(t.screen(), 1, 4, "Y", 7));
  EXPECT_EQ(t.screen().cursor_col(), 2);
  EXPECT_EQ(t.screen().cursor_row(), 5);

  t.con.go_to(1, 6);
  t.con.write("\b");  // nothing before column 1
  EXPECT_EQ(t.screen().cursor_col(), 1);
  EXPECT_EQ(t.screen().cursor_row(), 6);
}

TEST(ConsoleScreen, ClearToEndOfLineFromTheCursor) {
  TestConsole t;
  t.con.go_to(1, 2);
  t.con.write(std::string(80, '#'));
  // Eighty characters fill row 2 and wrap the cursor to row 3, so it must be brought back before
  // the clearing.
  t.con.go_to(5, 2);
  t.con.text_background(4);
  t.con.clear_to_eol();
  EXPECT_TRUE(CellsAre(t.screen(), 1, 2, "####", 7, 0));
  // Columns 5 to 80 are 76 cells. They take the current background, while the four cells before
  // the cursor keep their old one.
  EXPECT_TRUE(CellsAre(t.screen(), 5, 2, std::string(76, ' '), 7, 4));
  EXPECT_EQ(t.screen().cursor_col(), 5);
  EXPECT_EQ(t.screen().cursor_row(), 2);
  EXPECT_TRUE(CellsAre(t.screen(), 1, 3, " ", 7, 0));  // the next row untouched
}

TEST(ConsoleScreen, CursorMovesOffTheScreenAreIgnored) {
  TestConsole t;
  t.con.go_to(20, 10);
  // Each pair breaks one limit and the last breaks both. A refused move changes neither
  // coordinate; the valid one isn't applied and nothing is clamped to the edge.
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
    t.con.go_to(c, r);
    EXPECT_EQ(t.screen().cursor_col(), 20) << c << "," << r;
    EXPECT_EQ(t.screen().cursor_row(), 10) << c << "," << r;
  }
  t.con.go_to(80, 25);
  EXPECT_EQ(t.screen().cursor_col(), 80);
  EXPECT_EQ(t.screen().cursor_row(), 25);
}

TEST(ConsoleScreen, ColourRules) {
  // The foreground is the low four bits of the colour, and any colour above 15 blinks: 27 gives 11
  // and 143 gives 15, though 143 has the bit for 16 clear. The background keeps its low three
  // bits, so 9 becomes 1 and 8 becomes 0.
  struct Case {
    int color, background;
    int fg, bg;
    bool blink;
  } cases[] = {
      {27, 0, 11, 0, true},    // blinking light cyan
      {15, 15, 15, 7, false},  // background 15 is light grey
      {16, 9, 0, 1, true},    {0, 7, 0, 7, false}, {12, 8, 12, 0, false}, {143, 2, 15, 2, true},
  };
  for (const auto& c : cases) {
    TestConsole t;
    t.con.text_color(c.color);
    t.con.text_background(c.background);
    t.con.write("A");
    EXPECT_TRUE(CellsAre(t.screen(), 1, 1, "A", c.fg, c.bg, c.blink))
        << "colour " << c.color << " background " << c.background;
  }

  // A colour of 15 or less stops the blinking; the background keeps it.
  TestConsole t;
  t.con.text_color(27);
  t.con.text_background(3);
  EXPECT_TRUE(t.screen().attr.blink);
  t.con.text_color(14);
  EXPECT_EQ(t.screen().attr, (Attr{14, 3, false}));
}

TEST(ConsoleScreen, ClearScreenAndTextMode) {
  TestConsole t;
  EXPECT_EQ(t.screen().attr, (Attr{7, 0, false}));
  t.con.write("junk");
  t.con.text_color(30);
  t.con.text_background(2);
  t.con.go_to(40, 12);
  // Colour 30 is 14 with blinking, and the cleared cells take the whole current attribute, blink
  // included.
  t.con.clear_screen();
  EXPECT_TRUE(CellsAre(t.screen(), 1, 1, std::string(80, ' '), 14, 2, true));
  EXPECT_TRUE(CellsAre(t.screen(), 1, 25, std::string(80, ' '), 14, 2, true));
  EXPECT_EQ(t.screen().cursor_col(), 1);
  EXPECT_EQ(t.screen().cursor_row(), 1);

  t.con.go_to(40, 12);
  // The attribute must go back to 7 on 0 before the cells are filled, or they would stay 14 on 2.
  t.con.text_mode();
  EXPECT_TRUE(CellsAre(t.screen(), 1, 1, std::string(80, ' '), 7, 0, false));
  EXPECT_TRUE(CellsAre(t.screen(), 1, 25, std::string(80, ' '), 7, 0, false));
  EXPECT_EQ(t.screen().attr, (Attr{7, 0, false}));
  EXPECT_EQ(t.screen().cursor_col(), 1);
  EXPECT_EQ(t.screen().cursor_row(), 1);
}

TEST(ConsoleScreen, WidthsAndLines) {
  TestConsole t;
  t.con.write_char(U'x', 4);
  t.con.write_char(U'y', 0);
  t.con.write_int(-42, 5);
  t.con.write_int(123456, 3);  // never cut
  t.con.write_real(Real(2.5), 6, 2);
  t.con.write_line("!");
  t.con.write_line();
  t.con.write("ä Ö");
  // The widths add up to 4 + 1 + 5 + 6 + 6 + 1 = 23 cells. A width smaller than the text, 0
  // included, adds no padding.
  EXPECT_EQ(t.screen().text_at(1, 1, 23), "   xy  -42123456  2.50!");
  // The empty write_line leaves row 2 blank. Each two-byte letter takes one cell, so the cursor
  // ends in column 4.
  EXPECT_EQ(t.screen().text_at(1, 3, 3), "ä Ö");
  EXPECT_EQ(t.screen().cursor_col(), 4);
  EXPECT_EQ(t.screen().cursor_row(), 3);
}

TEST(ConsoleScreen, Utf8DecodingAndEncoding) {
  EXPECT_EQ(decode_utf8("aä€😀"), std::u32string(U"aä€😀"));
  // The literal is split because "\xffb" would be read as one longer hex escape. The bad byte
  // gives one replacement character and decoding goes on with the next.
  EXPECT_EQ(decode_utf8("a\xff"
                        "b"),
            std::u32string(U"a\uFFFDb"));
  EXPECT_EQ(decode_utf8("\xc3"), std::u32string(U"\uFFFD"));            // cut short
  EXPECT_EQ(decode_utf8("\xc0\xaf"), std::u32string(U"\uFFFD\uFFFD"));  // overlong
  EXPECT_EQ(decode_utf8("\xed\xa0\x80x"), std::u32string(U"\uFFFDx"));  // surrogate
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t ch : {U'a', U'ä', U'€', U'😀'})
    EXPECT_EQ(decode_utf8(encode_utf8(ch)), std::u32string(1, ch));
}

TEST(ConsoleScreen, ShownOnlyWhenTheProgramWaitsOrEnds) {
  TestConsole t;
  t.keys.type("k");
  int code = t.run([&] {
    t.con.write("a");
    t.con.write_line("b");
    t.con.go_to(3, 3);
    EXPECT_EQ(t.display.presents, 0);
    // The screen is shown even though the key is already queued.
    t.con.read_key();
    EXPECT_EQ(t.display.presents, 1);
    t.con.delay(250);
    EXPECT_EQ(t.display.presents, 2);
    t.con.flush();
    EXPECT_EQ(t.display.presents, 3);
    t.con.write("c");
    EXPECT_EQ(t.display.presents, 3);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(t.display.presents, 4);  // the final screen
  EXPECT_EQ(t.clock.sleeps, std::vector<unsigned>{250});
}

TEST(ConsoleScreen, HaltEndsWithItsCode) {
  TestConsole t;
  int code = t.run([&] {
    t.con.write("bye");
    // halt doesn't return, so the write after it must leave no trace in the eight cells read
    // below.
    t.con.halt(3);
    t.con.write("never");
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(t.screen().text_at(1, 1, 8), "bye     ");
  EXPECT_EQ(t.display.presents, 1);
}

}  // namespace
}  // namespace hri
