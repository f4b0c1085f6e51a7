// SPDX-License-Identifier: GPL-2.0-or-later
// A terminal resized below 80x25 while a program runs shows a clear notice
// instead of a broken screen; once large enough again the whole screen
// comes back, in its colours, and the program goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

// The words on the screen, one space between them: a text wrapped over
// rows reads as one line.
std::string words(const PtySession& s) {
  std::istringstream in(s.screen_text());
  std::string word, all;
  while (in >> word) all += (all.empty() ? "" : " ") + word;
  return all;
}

TEST(TerminalResize, NoticeWhileTooSmallThenWholeScreenAgain) {
  PtyOptions o;
  o.args = {"show"};
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();

  s.resize(60, 20);
  ASSERT_TRUE(s.wait_for_text("Terminal too small: 60x20, 80x25 needed")) << s.dump();
  EXPECT_EQ(s.screen_text().find("Suunta"), std::string::npos) << s.dump();
  EXPECT_EQ(s.screen_text().find("UTF-8"), std::string::npos) << s.dump();

  s.resize(78, 30);
  ASSERT_TRUE(s.wait_for_text("Terminal too small: 78x30")) << s.dump();

  s.resize(100, 30);
  ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
  EXPECT_EQ(s.screen_text().find("too small"), std::string::npos) << s.dump();
  EXPECT_EQ(s.text_at(1, 1, 14), "UTF-8: äöÄ Ö å");
  EXPECT_EQ(s.cell(1, 3).fg, 0);
  EXPECT_EQ(s.cell(1, 3).bg, 7);
  EXPECT_EQ(s.cell(46, 3).fg, 9);
  EXPECT_TRUE(s.cell(1, 5).blink);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);

  // The key read went on all the while: one key ends it normally.
  s.send("x");
  const ExitStatus e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(s.modes_restored());
  EXPECT_EQ(s.text_at(1, 25, 19), "Suunta: Ei ohjausta") << s.dump();
}

// During a millisecond wait: the notice comes at once, the wait is not cut
// short by the resize, and Ctrl-C still ends it.
TEST(TerminalResize, DuringAMillisecondWait) {
  PtyOptions o;
  o.args = {"wait"};
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("WAIT")) << s.dump();
  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for_text("Terminal too small: 80x24")) << s.dump();
  s.resize(80, 26);
  ASSERT_TRUE(s.wait_for_text("WAIT")) << s.dump();
  s.pump(100ms);
  EXPECT_EQ(s.screen_text().find("DONE"), std::string::npos) << s.dump();
  EXPECT_TRUE(s.running());
  s.send_ctrl_c();
  const ExitStatus e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 255);
  EXPECT_TRUE(s.wait_for_text("WAIT^C", 0ms)) << s.dump();
  EXPECT_TRUE(s.modes_restored());
}

// What is typed while the notice shows reaches no screen: resized back,
// the program has the keys typed before and after, none of those between;
// so too while a millisecond wait runs meanwhile.
TEST(TerminalResize, KeysTypedWhileTooSmallAreDropped) {
  for (const char* mode : {"keys", "wait-keys"}) {
    SCOPED_TRACE(mode);
    PtyOptions o;
    o.args = {mode};
    const bool waits = std::string(mode) == "wait-keys";
    PtySession s(bin_path("hri-term-probe"), o);
    ASSERT_TRUE(s.wait_for_text(waits ? "WAIT" : "KEYS:")) << s.dump();
    if (!waits) {
      s.send("a");
      ASSERT_TRUE(s.wait_for_text("97 ")) << s.dump();
    }
    s.resize(60, 20);
    ASSERT_TRUE(s.wait_for_text("Terminal too small")) << s.dump();
    s.send("xyz\r");
    s.pump(200ms);
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for_text("KEYS:", 5s)) << s.dump();
    s.send("bq");
    ASSERT_EQ(s.wait_exit(5s).code, 0);
    EXPECT_TRUE(s.wait_for_text("END", 0ms)) << s.dump();
    const std::string typed = words(s);
    EXPECT_EQ(typed.find("120"), std::string::npos) << s.dump();
    EXPECT_EQ(typed.find(" 13 "), std::string::npos) << s.dump();
    EXPECT_NE(typed.find("98 113 END"), std::string::npos) << s.dump();
  }
}

// The notice fits the terminal whatever its size: the longest of its
// forms that fits, wrapped between words, no word cut and nothing
// scrolled; the size needed (80x25) goes last.  Where there is room it
// says how to get it.
TEST(TerminalResize, TheNoticeFitsAnySize) {
  enum Form { kWhole, kSentence, kSizes, kNeeded, kSizeAlone };
  struct Size {
    int cols, rows;
    Form form;
  };
  const std::string way =
      "To get 80x25: set that size in the terminal's profile, or start xterm -geometry 80x25; "
      "under tmux, or screen with a status line, allow a row more for it.";
  PtyOptions o;
  o.args = {"show"};
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
  for (Size z :
       {Size{79, 25, kWhole}, Size{40, 12, kWhole}, Size{20, 14, kWhole}, Size{20, 9, kSentence},
        Size{12, 6, kSentence}, Size{80, 1, kSentence}, Size{20, 1, kSizes}, Size{6, 6, kSizes},
        Size{12, 1, kNeeded}, Size{10, 1, kSizeAlone}}) {
    const std::string size = std::to_string(z.cols) + "x" + std::to_string(z.rows);
    SCOPED_TRACE(size);
    const std::string sizes = size + ", 80x25 needed";
    const std::string sentence = "Terminal too small: " + sizes + ".";
    const std::string forms[] = {sentence + " " + way, sentence, sizes, "80x25 needed", "80x25"};
    const std::string& expected = forms[z.form];
    s.resize(z.cols, z.rows);
    const std::size_t scrolled = s.scrolled_off().size();  // by the resize itself
    ASSERT_TRUE(s.wait_until([&] { return words(s) == expected; }, 2s))
        << "expected: " << expected << "\nshown: " << words(s) << "\n"
        << s.dump();
    EXPECT_EQ(s.scrolled_off().size(), scrolled) << s.scrolled_off().back();
  }
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
  s.send("x");
  EXPECT_EQ(s.wait_exit(5s).code, 0);
}

}  // namespace
}  // namespace hri::test
