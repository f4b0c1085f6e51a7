// SPDX-License-Identifier: GPL-2.0-or-later
// Keys as the terminal sends them, decoded into PC key codes: cursor and
// function keys as 0 and the scan code, Enter 13, Backspace 8 whichever
// byte the terminal uses, a lone Esc 27, typed letters by their Latin-1 code.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

struct KeyCase {
  std::string name;
  std::function<void(PtySession&)> press;
  std::string codes;  // what the probe shows for it
};

std::vector<KeyCase> key_cases() {
  auto key = [](Key k) { return [k](PtySession& s) { s.send_key(k); }; };
  auto bytes = [](std::string b) { return [b](PtySession& s) { s.send(b); }; };
  auto typed = [](std::string t) { return [t](PtySession& s) { s.type(t); }; };
  return {
      {"Left", key(Key::kLeft), "0 75"},
      {"Right", key(Key::kRight), "0 77"},
      {"Up", key(Key::kUp), "0 72"},
      {"Down", key(Key::kDown), "0 80"},
      {"Home", key(Key::kHome), "0 71"},
      {"End", key(Key::kEnd), "0 79"},
      {"PgUp", key(Key::kPageUp), "0 73"},
      {"PgDn", key(Key::kPageDown), "0 81"},
      {"Ins", key(Key::kInsert), "0 82"},
      {"Delete", key(Key::kDelete), "0 83"},
      {"F1", key(Key::kF1), "0 59"},
      {"F2", key(Key::kF2), "0 60"},
      {"F5", key(Key::kF5), "0 63"},
      {"F10", key(Key::kF10), "0 68"},
      {"Enter", key(Key::kEnter), "13"},
      {"Esc alone", key(Key::kEscape), "27"},
      {"Backspace as ^?", key(Key::kBackspace), "8"},
      {"Backspace as ^H", bytes("\x08"), "8"},
      {"letter", typed("a"), "97"},
      {"digit", typed("7"), "55"},
      {"ä", typed("ä"), "228"},
      {"Ä", typed("Ä"), "196"},
      {"ö", typed("ö"), "246"},
  };
}

TEST(TerminalKeys, DecodedIntoPcCodes) {
  PtyOptions o;
  o.args = {"keys"};
  o.rows = 30;
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
  // The codes shown so far, rows 3.. joined (they wrap past column 80).
  auto shown = [&] {
    std::string all;
    for (int r = 3; r <= 9; ++r) all += s.row(r);
    while (!all.empty() && all.back() == ' ') all.pop_back();
    return all;
  };
  std::string expected;
  for (const KeyCase& c : key_cases()) {
    c.press(s);
    expected += (expected.empty() ? "" : " ") + c.codes;
    ASSERT_TRUE(s.wait_until([&] { return shown() == expected; }, 3s))
        << c.name << ": expected \"" << expected << "\"\n"
        << s.dump();
  }
  s.type("q");
  ASSERT_TRUE(s.wait_for_text("END")) << s.dump();
  const ExitStatus e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(s.modes_restored());
}

// Keys typed ahead all arrive, in order, and nothing is echoed by the
// terminal itself.
TEST(TerminalKeys, TypedAheadKeysKeptInOrderWithoutEcho) {
  PtyOptions o;
  o.args = {"keys"};
  o.rows = 30;
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
  s.type("abc");
  s.send_key(Key::kDown);
  s.type("xq");
  ASSERT_TRUE(s.wait_for_text("END")) << s.dump();
  EXPECT_EQ(s.text_at(1, 3, 23), "97 98 99 0 80 120 113  ") << s.dump();
  EXPECT_EQ(s.screen_text().find("abc"), std::string::npos);
  EXPECT_EQ(s.wait_exit(5s).code, 0);
}

// Esc waits only briefly for the rest of a key sequence: the same bytes as
// the Left key, with a pause after the Esc, are three keys.
TEST(TerminalKeys, EscNotJoinedWithWhatComesAfterAPause) {
  PtyOptions o;
  o.args = {"keys"};
  o.rows = 30;
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
  // Cursor keys are in application mode: Left is Esc O D.
  s.send_key(Key::kLeft);
  ASSERT_TRUE(s.wait_for_text("0 75")) << s.dump();
  s.send("\x1b");
  std::this_thread::sleep_for(300ms);
  s.send("OD");
  s.type("q");
  ASSERT_TRUE(s.wait_for_text("END")) << s.dump();
  EXPECT_TRUE(s.text_is(1, 3, "0 75 27 79 68 113 ")) << s.dump();
}

// A key whose control sequence the terminal type does not name (Ctrl-Left
// under screen or tmux, whose entry has no modified keys) is no key at all:
// typed into a number it neither wipes the digits as an Esc would nor types
// its characters, which would end the program with the run-time error 106.
TEST(TerminalKeys, UnknownControlSequenceDroppedWhole) {
  PtyOptions o;
  o.args = {"number"};
  o.term = "screen";
  PtySession s(bin_path("hri-term-probe"), o);
  ASSERT_TRUE(s.wait_for_text("Luku:")) << s.dump();
  s.send("12\x1b[1;5D34\r");
  ASSERT_TRUE(s.wait_for_text("=1234")) << s.dump();
  EXPECT_EQ(s.screen_text().find("Runtime error"), std::string::npos) << s.dump();
  s.send("x");
  EXPECT_EQ(s.wait_exit(5s).code, 0);
}

}  // namespace
}  // namespace hri::test
