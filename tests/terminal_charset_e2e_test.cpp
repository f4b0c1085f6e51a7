// SPDX-License-Identifier: GPL-2.0-or-later
// The screens in the locale's character set: UTF-8 in UTF-8 locales, the
// set's own bytes in an 8-bit locale that has the screens' letters
// (ISO-8859-1, -15), plain ASCII that keeps every column in any other (C,
// POSIX); typed letters decoded the same way.  NO_COLOR (set and not empty)
// drops the colours, and keeps blink, the layout and every text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/locales.h"
#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

struct Set {
  const char* locale;
  const char* no_color;  // NO_COLOR's value (nullptr: not set)
  bool latin1;           // the terminal of that locale takes Latin-1
  const char* bytes;     // "äöÄ Ö å" as the program writes it
  const char* seen;      // as that terminal shows it
  bool colour;
};

const Set kSets[] = {
    {"fi_FI.UTF-8", nullptr, false, "\xc3\xa4\xc3\xb6\xc3\x84 \xc3\x96 \xc3\xa5", "äöÄ Ö å", true},
    {"fi_FI.ISO-8859-1", nullptr, true, "\xe4\xf6\xc4 \xd6 \xe5", "äöÄ Ö å", true},
    {"fi_FI.ISO-8859-15", nullptr, true, "\xe4\xf6\xc4 \xd6 \xe5", "äöÄ Ö å", true},
    {"C", nullptr, false, "aoA O a", "aoA O a", true},
    {"POSIX", nullptr, false, "aoA O a", "aoA O a", true},
    {"fi_FI.UTF-8", "1", false, "\xc3\xa4\xc3\xb6\xc3\x84 \xc3\x96 \xc3\xa5", "äöÄ Ö å", false},
    {"C", "yes", false, "aoA O a", "aoA O a", false},
    {"fi_FI.UTF-8", "", false, "\xc3\xa4\xc3\xb6\xc3\x84 \xc3\x96 \xc3\xa5", "äöÄ Ö å", true},
};

PtyOptions in_locale(const Set& set, const std::string& locales, const char* mode) {
  PtyOptions o;
  o.args = {mode};
  o.rows = 30;
  o.latin1 = set.latin1;
  o.env = {{"LOCPATH", locales}, {"LANG", set.locale}, {"LC_ALL", set.locale}};
  if (set.no_color != nullptr) o.env["NO_COLOR"] = set.no_color;
  return o;
}

std::string name(const Set& set) {
  return std::string(set.locale) +
         (set.no_color != nullptr ? ", NO_COLOR=\"" + std::string(set.no_color) + "\"" : "");
}

class TerminalCharset : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    locales = test_locale_dir(&why);
    ASSERT_FALSE(locales.empty()) << why;
  }
  std::string locales;
};

TEST_F(TerminalCharset, ScreenBytesInTheLocalesSet) {
  for (const Set& set : kSets) {
    SCOPED_TRACE(name(set));
    PtySession s(bin_path("hri-term-probe"), in_locale(set, locales, "show"));
    ASSERT_TRUE(s.wait_for_text("Suunta: Ei ohjausta")) << s.dump();
    EXPECT_NE(s.output().find(std::string("UTF-8: ") + set.bytes), std::string::npos) << s.output();
    // Every column kept: the text as the terminal shows it, the next text
    // where it belongs.
    EXPECT_EQ(s.text_at(1, 1, 14), std::string("UTF-8: ") + set.seen) << s.dump();
    EXPECT_EQ(s.text_at(1, 3, 3), "F00");
    EXPECT_EQ(s.text_at(76, 3, 3), "F15");
    // Colours, or none at all; blink either way.
    for (int fg = 0; fg <= 15; ++fg) {
      const CellInfo c = s.cell(1 + fg * 5, 3);
      EXPECT_EQ(c.fg, set.colour ? fg : -1) << fg;
      EXPECT_EQ(c.bg, set.colour ? (fg == 0 ? 7 : 0) : -1) << fg;
      EXPECT_FALSE(c.bold) << fg;
    }
    for (int bg = 0; bg <= 7; ++bg) EXPECT_EQ(s.cell(1 + bg * 5, 4).bg, set.colour ? bg : -1);
    EXPECT_TRUE(s.cell(1, 5).blink);
    EXPECT_EQ(s.cell(1, 5).fg, set.colour ? 11 : -1);
    EXPECT_FALSE(s.cell(7, 5).blink);
    EXPECT_TRUE(s.text_is(1, 25, "Suunta: Ei ohjausta")) << s.dump();
    s.send("x");
    EXPECT_EQ(s.wait_exit(5s).code, 0);
  }
}

TEST_F(TerminalCharset, TypedLettersInTheLocalesSet) {
  for (const Set& set : kSets) {
    if (set.no_color != nullptr) continue;
    SCOPED_TRACE(name(set));
    PtySession s(bin_path("hri-term-probe"), in_locale(set, locales, "keys"));
    ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
    // The terminal sends its own bytes: Latin-1 ones, or UTF-8 (also in C,
    // where nothing else says what the terminal sends).
    s.type("äÖ");
    s.send("q");
    ASSERT_TRUE(s.wait_for_text("END")) << s.dump();
    EXPECT_TRUE(s.text_is(1, 3, "228 214 113 ")) << s.dump();
    EXPECT_EQ(s.wait_exit(5s).code, 0);
  }
}

}  // namespace
}  // namespace hri::test
