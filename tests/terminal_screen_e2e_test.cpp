// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal back end as a terminal shows it: colours in PC numbering,
// blink, UTF-8, the cursor, the title, the bell, and what stays on the
// terminal after the program ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/files.h"
#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

const std::string kProbe = bin_path("hri-term-probe");

PtyOptions size(int cols, int rows) {
  PtyOptions o;
  o.columns = cols;
  o.rows = rows;
  return o;
}

class ShowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.running()) << s.error();
    ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
  }
  PtySession s{kProbe, [] {
                 PtyOptions o = size(80, 30);
                 o.args = {"show"};
                 return o;
               }()};
};

TEST_F(ShowScreen, SixteenForegroundColoursInPcNumbering) {
  for (int fg = 0; fg <= 15; ++fg) {
    const int col = 1 + fg * 5;
    SCOPED_TRACE("colour " + std::to_string(fg));
    EXPECT_EQ(s.text_at(col, 3, 3), std::string("F") + (fg < 10 ? "0" : "") + std::to_string(fg));
    const CellInfo c = s.cell(col, 3);
    EXPECT_EQ(c.fg, fg);
    EXPECT_EQ(c.bg, fg == 0 ? 7 : 0);
    EXPECT_FALSE(c.blink);
  }
}

TEST_F(ShowScreen, EightBackgroundColoursInPcNumbering) {
  for (int bg = 0; bg <= 7; ++bg) {
    SCOPED_TRACE("background " + std::to_string(bg));
    const CellInfo c = s.cell(1 + bg * 5, 4);
    EXPECT_EQ(c.text, "B");
    EXPECT_EQ(c.bg, bg);
    EXPECT_EQ(c.fg, bg == 7 ? 0 : 15);
  }
}

TEST_F(ShowScreen, BlinkingLightCyanThenSteady) {
  for (int col = 1; col <= 5; ++col) {
    const CellInfo c = s.cell(col, 5);
    EXPECT_TRUE(c.blink) << col;
    EXPECT_EQ(c.fg, 11) << col;
  }
  EXPECT_EQ(s.text_at(7, 5, 6), "steady");
  EXPECT_FALSE(s.cell(7, 5).blink);
  EXPECT_EQ(s.cell(7, 5).fg, 7);
}

TEST_F(ShowScreen, Utf8LettersAsTheyAre) {
  EXPECT_EQ(s.text_at(1, 1, 14), "UTF-8: äöÄ Ö å");
  EXPECT_EQ(s.cell(8, 1).text, "ä");
  EXPECT_EQ(s.cell(10, 1).text, "Ä");
}

TEST_F(ShowScreen, CursorWhereTheModelHasItAndTitleSet) {
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.title(), "PROBE - test");
}

TEST_F(ShowScreen, FinalScreenStaysAndTerminalIsRestored) {
  s.send("x");
  const ExitStatus e = s.wait_exit(5s);
  ASSERT_TRUE(e.exited) << s.dump();
  EXPECT_EQ(e.code, 0);
  EXPECT_FALSE(s.alternate_screen_used());
  // Everything drawn is still there, the prompt would come on row 26.
  EXPECT_EQ(s.text_at(1, 25, 19), "Suunta: Ei ohjausta") << s.dump();
  EXPECT_EQ(s.text_at(1, 1, 14), "UTF-8: äöÄ Ö å");
  EXPECT_TRUE(s.cell(1, 5).blink);
  EXPECT_EQ(s.cursor_row(), 26);
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_TRUE(s.cursor_visible());
  const CellInfo pen = s.pen();
  EXPECT_EQ(pen.fg, -1);
  EXPECT_EQ(pen.bg, -1);
  EXPECT_FALSE(pen.blink);
  EXPECT_TRUE(s.modes_restored());
}

// On a terminal of exactly 25 rows the prompt comes where the program left
// its cursor: on that row when it is at the start of an empty row, else on
// the next, and the screen scrolls only when that is below the last row.
// Nothing the program wrote leaves the screen but for that one scroll.
TEST(TerminalScreen, ExactlyTwentyFiveRowsScrollOnlyAsFarAsThePromptNeeds) {
  struct Case {
    const char* mode;
    bool key_ends;         // a key ends it (else it ends by itself)
    const char* kept;      // text of the program's that stays on the screen
    int kept_row;          // where it is after the end
    int prompt_row;        // where the cursor is after the end
    const char* scrolled;  // what scrolled off the top ("": nothing)
  };
  const Case cases[] = {
      // Cursor parked at (79,24): the prompt on row 25, nothing scrolls.
      {"show", true, "UTF-8: äöÄ Ö å", 1, 25, ""},
      // The error report on row 1 ends with a line end: the prompt on row 2.
      {"error", false, "Runtime error 106 at ", 1, 2, ""},
      // Text and cursor on row 25: one row scrolls, no more.
      {"bottom", true, "BOTTOM", 24, 25, "TOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyOptions o = size(80, 25);
    o.args = {c.mode};
    PtySession s(kProbe, o);
    if (c.key_ends) {
      ASSERT_TRUE(s.wait_for_text(c.mode == std::string("show") ? "Suunta" : c.kept)) << s.dump();
      s.send("x");
    }
    ASSERT_TRUE(s.wait_exit(5s).exited) << s.dump();
    EXPECT_EQ(s.row(c.kept_row).find(c.kept), 0u) << s.dump();
    EXPECT_EQ(s.cursor_row(), c.prompt_row) << s.dump();
    EXPECT_EQ(s.cursor_col(), 1);
    if (*c.scrolled == '\0') {
      EXPECT_TRUE(s.scrolled_off().empty()) << s.scrolled_off().front();
    } else {
      ASSERT_EQ(s.scrolled_off().size(), 1u);
      EXPECT_EQ(s.scrolled_off().back().find(c.scrolled), 0u) << s.scrolled_off().back();
    }
    EXPECT_TRUE(s.modes_restored());
  }
}

TEST(TerminalScreen, BellRingsOnce) {
  PtyOptions o = size(80, 25);
  o.args = {"bell"};
  PtySession s(kProbe, o);
  ASSERT_TRUE(s.wait_for_text("BELL")) << s.dump();
  s.pump(100ms);
  EXPECT_EQ(s.bells(), 1);
  s.send("x");
  EXPECT_EQ(s.wait_exit(5s).code, 0);
  EXPECT_EQ(s.bells(), 1);
}

// The error report goes through the console at the cursor, and the terminal
// is restored afterwards all the same.
TEST(TerminalScreen, ErrorReportStaysAndTerminalRestored) {
  PtyOptions o = size(80, 30);
  o.args = {"error"};
  PtySession s(kProbe, o);
  const ExitStatus e = s.wait_exit(5s);
  ASSERT_TRUE(e.exited) << s.dump();
  EXPECT_EQ(e.code, 106);
  EXPECT_NE(s.row(1).find("Runtime error 106 at "), std::string::npos) << s.dump();
  EXPECT_TRUE(s.modes_restored());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 26);
}

// Only what changed is drawn: after the first screen, a one-field change
// writes a few bytes, not the screen again.
TEST(TerminalScreen, DrawsOnlyWhatChanged) {
  PtyOptions o = size(80, 30);
  const TempDir tmp{"terminal_screen"};
  const std::string report = (tmp / "report").string();
  o.args = {"bench", report};
  PtySession s(kProbe, o);
  ASSERT_EQ(s.wait_exit(5s).code, 0) << s.dump();
  std::FILE* f = std::fopen(report.c_str(), "r");
  ASSERT_NE(f, nullptr);
  unsigned long full = 0, unchanged = 0, field = 0;
  ASSERT_EQ(std::fscanf(f, "full %lu unchanged %lu field %lu", &full, &unchanged, &field), 3);
  std::fclose(f);
  EXPECT_GE(full, 2000u);
  EXPECT_EQ(unchanged, 0u);
  EXPECT_GE(field, 20u);
  EXPECT_LE(field, 60u);
  // The terminal shows the result of both.
  EXPECT_EQ(s.text_at(30, 12, 20), "Ohjausluku   123.4 x") << s.dump();
  EXPECT_EQ(s.cell(30, 12).fg, 14);
  EXPECT_EQ(s.text_at(1, 13, 8), "Rivi 13:");
}

}  // namespace
}  // namespace hri::test

namespace hri::test {
namespace {

using namespace std::chrono_literals;

// The same colours on terminal types with other capabilities: 8 colours
// (bright ones through bold), 88 colours (setaf by palette index), a
// status-line title (tsl/fsl), no title capability at all.
TEST(TerminalScreen, ColoursAndTitleOnOtherTerminalTypes) {
  struct Type {
    const char* term;
    const char* title;
  };
  for (Type t : {Type{"xterm", "PROBE - test"}, Type{"tmux-256color", "PROBE - test"},
                 Type{"rxvt-unicode", "PROBE - test"}, Type{"screen", ""}}) {
    SCOPED_TRACE(t.term);
    PtyOptions o;
    o.term = t.term;
    o.rows = 30;
    o.args = {"show"};
    PtySession s(bin_path("hri-term-probe"), o);
    ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
    for (int fg = 0; fg <= 15; ++fg) {
      const CellInfo c = s.cell(1 + fg * 5, 3);
      EXPECT_EQ(c.fg, fg);
      EXPECT_EQ(c.bg, fg == 0 ? 7 : 0);
    }
    for (int bg = 0; bg <= 7; ++bg) EXPECT_EQ(s.cell(1 + bg * 5, 4).bg, bg);
    EXPECT_TRUE(s.cell(1, 5).blink);
    EXPECT_EQ(s.cell(1, 5).fg, 11);
    EXPECT_FALSE(s.cell(7, 5).blink);
    EXPECT_EQ(s.cell(7, 5).fg, 7);
    EXPECT_EQ(s.title(), t.title);
    s.send("x");
    EXPECT_EQ(s.wait_exit(5s).code, 0);
    EXPECT_TRUE(s.text_is(1, 25, "Suunta: Ei ohjausta")) << s.dump();
    EXPECT_EQ(s.cursor_row(), 26);
    EXPECT_FALSE(s.pen().blink);
    EXPECT_FALSE(s.pen().bold);
    EXPECT_TRUE(s.modes_restored());
  }
}

}  // namespace
}  // namespace hri::test

namespace hri::test {
namespace {

using namespace std::chrono_literals;

// The title the terminal had comes back on the way out where the terminal
// keeps a title stack (xterm's), and is cleared where it only can be set.
TEST(TerminalScreen, TitlePutBackOnTheWayOut) {
  struct Case {
    const char* term;
    const char* ending;
    const char* during;  // the title while the program runs
    const char* after;   // and after it ended
  };
  const Case cases[] = {
      {"xterm-256color", "x", "PROBE - test", "shell title"},
      {"xterm-256color", "\x03", "PROBE - test", "shell title"},
      {"xterm", "x", "PROBE - test", "shell title"},
      {"rxvt-unicode", "x", "PROBE - test", ""},
      {"tmux-256color", "\x03", "PROBE - test", ""},
      {"screen", "x", "shell title", "shell title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.ending[0] == 3 ? ", Ctrl-C" : ", a key"));
    PtyOptions o;
    o.term = c.term;
    o.rows = 30;
    o.args = {"show"};
    o.title = "shell title";
    PtySession s(bin_path("hri-term-probe"), o);
    ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
    EXPECT_EQ(s.title(), c.during);
    s.send(c.ending);
    ASSERT_TRUE(s.wait_exit(5s).exited);
    EXPECT_EQ(s.title(), c.after);
  }
}

}  // namespace
}  // namespace hri::test
