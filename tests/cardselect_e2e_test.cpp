// KORVAL end to end: the real program in a pseudo-terminal on the simulated
// interface, whose control register reads back what was written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::bin_path;
using test::Key;
using test::PtyOptions;
using test::PtySession;

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string temp_path() {
  char tmpl[] = "/tmp/hri-korval-trace-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  if (fd >= 0) ::close(fd);
  return tmpl;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KorvalEndToEnd, BothCardsOnTheSimulatedInterface) {
  const std::string trace = temp_path();
  PtyOptions o;
  o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}};
  PtySession s(bin_path("korval"), o);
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

  const auto e = s.wait_exit(5s);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(s.modes_restored());

  // Only the control register was touched: 7 accesses per test.
  const auto lines = lines_of(trace);
  ::unlink(trace.c_str());
  EXPECT_EQ(lines.size(), 14u);
  for (const auto& line : lines) EXPECT_NE(line.find(" 0x37a "), std::string::npos) << line;
}

TEST(KorvalEndToEnd, LettersAtThePortQuestionEndWithError106) {
  const std::string trace = temp_path();
  PtyOptions o;
  o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}};
  PtySession s(bin_path("korval"), o);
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
  ::unlink(trace.c_str());
}

}  // namespace
}  // namespace hri
