// A terminal resized below 80x25 while a program runs shows a clear notice
// instead of a broken screen; once large enough again the whole screen
// comes back, in its colours, and the program goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace hri::test
