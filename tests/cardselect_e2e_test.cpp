// SPDX-License-Identifier: GPL-2.0-or-later
// KORVAL end to end: the real program in a pseudo-terminal on the simulated
// interface, whose control register reads back what was written.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty.h"
#include "support/pty_steps.h"
#include "support/rows.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

// KORVAL on the simulated interface, its port trace going to an empty file
// in a directory of its own.
class KorvalEndToEnd : public ::testing::Test {
 protected:
  static PtyOptions options(const std::string& trace) {
    test::write_file(trace, {});
    PtyOptions o;
    o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}};
    return o;
  }

  const TempDir dir{"hri-korval-trace"};
  const std::string trace = (dir / "trace.txt").string();
  PtySession s{bin_path("korval"), options(trace)};
};

TEST_F(KorvalEndToEnd, BothCardsOnTheSimulatedInterface) {
  ASSERT_TRUE(s.running()) << s.error();

  ASSERT_TRUE(s.wait_for_text_at(34, 5, "* KORVAL *", 5s)) << s.dump();
  EXPECT_EQ(s.title(), "KORVAL - simulated interface");
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text_at(1, 12, "Liitäntä Lpt1 <1> tai Lpt2 <2> ? ", 5s)) << s.dump();
  s.send("1\r");
  ASSERT_TRUE(s.wait_for_text_at(5, 4, "Suuntakortti <s> tai korkeuskortti <k> ? ", 5s))
      << s.dump();
  s.send("k");

  // The elevation card: bit 3 cleared, read back as written.
  ASSERT_TRUE(s.wait_for_text_at(1, 18, "    Datat mikro ---> ohjauskortit. Portti Lpt1", 5s))
      << s.dump();
  EXPECT_EQ(s.row(4), padded("    Korkeuskortti"));
  EXPECT_EQ(s.cell(5, 4).fg, 11);
  const std::string zeros = " 0  0  0  0  0  0  0  0";
  EXPECT_EQ(s.row(8), padded("    Muuttuja u =   0                --->    " + zeros));
  EXPECT_EQ(s.row(10), padded("    Port[890] =    0                --->    " + zeros));
  EXPECT_EQ(s.row(12), padded("    u And $F7 =    0                --->    " + zeros));
  EXPECT_EQ(s.cell(18, 8).fg, 14);
  EXPECT_EQ(s.cell(46, 12).fg, 14);
  EXPECT_EQ(s.row(16), padded("    NYT ON OLTAVA VALITTUNA KORKEUSKORTTI"));

  // Left at the end of the test screen answers the restart question with K.
  s.send_key(Key::kLeft);
  ASSERT_TRUE(s.wait_for_text_at(5, 4, "Suuntakortti <s> tai korkeuskortti <k> ? ", 5s))
      << s.dump();
  s.send("s");

  // The direction card: bit 3 set, and u already holds it.
  ASSERT_TRUE(s.wait_for_text_at(5, 16, "NYT ON OLTAVA VALITTUNA SUUNTAKORTTI", 5s)) << s.dump();
  const std::string bit3 = " 0  0  0  0  1  0  0  0";
  EXPECT_EQ(s.row(8), padded("    Muuttuja u =   8                --->    " + bit3));
  EXPECT_EQ(s.row(10), padded("    Port[890] =    8                --->    " + bit3));
  EXPECT_EQ(s.row(12), padded("    u Or $08 =    8                 --->    " + bit3));
  EXPECT_EQ(s.text_at(58, 13, 1), "*");
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text_at(10, 12, "Uudelleen alusta ? ", 5s)) << s.dump();
  s.send("e");

  EXPECT_TRUE(ends_restored(s, 0));

  // Only the control register was touched: 7 accesses per test.
  const auto lines = lines_of(trace);
  EXPECT_EQ(lines.size(), 14u);
  for (const auto& line : lines) EXPECT_NE(line.find(" 0x37a "), std::string::npos) << line;
}

TEST_F(KorvalEndToEnd, LettersAtThePortQuestionEndWithError106) {
  ASSERT_TRUE(s.running()) << s.error();
  ASSERT_TRUE(s.wait_for_text_at(34, 5, "* KORVAL *", 5s)) << s.dump();
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text("Lpt2 <2> ? ", 5s)) << s.dump();
  s.send("abc\r");
  const auto e = s.wait_exit(5s);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 106);
  EXPECT_NE(s.screen_text().find("Runtime error 106 at "), std::string::npos) << s.dump();
  EXPECT_TRUE(s.modes_restored());
  EXPECT_TRUE(lines_of(trace).empty());
}

}  // namespace
}  // namespace hri::test
