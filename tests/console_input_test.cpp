// SPDX-License-Identifier: GPL-2.0-or-later
// Number input (the typed line, its editing, integer and real forms, the
// error report) and single keys, Ctrl-Break and the ways a program ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace hri {
namespace {

using test::CellsAre;
using test::TestConsole;

// Each read of `reads` is one character: I read_integer, L read_longint,
// R read_real (shown with format_real(x, 0, 4)), D read_rest_of_line, K
// read_key.  The values read are joined by spaces.
struct InputCase {
  const char* name;
  std::string typed;
  std::string reads;
  std::string values;
  // 0 when the reads succeed, 106 for text that is not a number of the wanted form, 205 for a
  // well-formed real that is too large, 255 when the keys run out.
  int exit_code = 0;
};

// Makes the reads inside t.run, which turns a failed read into the exit code put in `code`. The
// text is gathered outside the dialog, so values read before a failure are still returned.
std::string run_reads(TestConsole& t, const std::string& reads, int& code) {
  std::string got;
  // The space goes in only before a second or later value. D adds nothing, so "LDL" on 12 34 and
  // 56 gives "12 56".
  auto add = [&](const std::string& v) { got += (got.empty() ? "" : " ") + v; };
  code = t.run([&] {
    for (char r : reads) {
      switch (r) {
        case 'I':
          add(std::to_string(t.con.read_integer()));
          break;
        case 'L':
          add(std::to_string(t.con.read_longint()));
          break;
        case 'R':
          add(format_real(t.con.read_real(), 0, 4));
          break;
        case 'D':
          t.con.read_rest_of_line();
          break;
        case 'K':
          add(std::to_string(t.con.read_key()));
          break;
      }
    }
  });
  return got;
}

TEST(ConsoleInput, NumbersAsTyped) {
  const InputCase cases[] = {
      {"second number stays on the line", "12 34\r", "LL", "12 34"},
      {"dropping the rest of the line", "12 34\r56\r", "LDL", "12 56"},
      {"hexadecimal", "$1F\r", "L", "31"},
      {"lower-case hexadecimal", "$ff\r", "L", "255"},
      {"negative", "-7\r", "L", "-7"},
      {"plus sign", "+8\r", "L", "8"},
      {"low 16 bits kept", "65537\r", "I", "1"},
      {"low 16 bits, negative", "40000\r", "I", "-25536"},
      {"32-bit limits", "2147483647 -2147483648\r", "LL", "2147483647 -2147483648"},
      {"hex bit pattern", "$FFFFFFFF\r", "L", "-1"},
      {"empty lines skipped", "\r   \r\t7\r", "L", "7"},
      {"backspace", "129\b\r", "L", "12"},
      {"backspace on an empty line", "\b\b5\r", "L", "5"},
      {"escape",
       "12\x1b"
       "34\r",
       "L", "34"},
      {"escape then backspace",
       "99\x1b"
       "\b4\b5\r",
       "L", "5"},
      {"DEL as backspace", "12\x7f\r", "L", "1"},
      {"real", "3.25\r", "R", "3.2500"},
      {"real exponent", "1.5E2\r", "R", "150.0000"},
      {"real negative exponent", "-25e-2\r", "R", "-0.2500"},
      {"real exponent with plus", "2e+1\r", "R", "20.0000"},
      {"real largest exponent", "1E-63\r", "R", "0.0000"},
      {"real from integer text", "42\r", "R", "42.0000"},
      {"reals on one line", "1.5 -2\r", "RR", "1.5000 -2.0000"},
      {"not a number", "abc\r", "L", "", 106},
      {"trailing junk", "12abc\r", "L", "", 106},
      {"decimal beyond 32 bits", "2147483648\r", "L", "", 106},
      {"hex beyond 32 bits", "$100000000\r", "L", "", 106},
      {"bare dollar", "$\r", "L", "", 106},
      {"bare sign", "-\r", "L", "", 106},
      {"integer with a point", "1.5\r", "L", "", 106},
      {"real without fraction digits", "5.\r", "R", "", 106},
      {"real starting with a point", ".5\r", "R", "", 106},
      {"real exponent too large", "1E64\r", "R", "", 106},
      {"real exponent without digits", "1E\r", "R", "", 106},
      {"real hexadecimal", "$10\r", "R", "", 106},
      {"real beyond the largest", "2E38\r", "R", "", 205},
      {"real beyond the largest by its digits", "99999999999999999999E20\r", "R", "", 205},
      {"line too long is cut at 126", std::string(124, ' ') + "12345\r9\r", "LL", "12 9"},
      {"keys run out: like Ctrl-Break", "12", "L", "", 255},
  };
  for (const auto& c : cases) {
    TestConsole t;
    t.keys.type(c.typed);
    // No case expects -1, so a code that was not set cannot pass.
    int code = -1;
    std::string got = run_reads(t, c.reads, code);
    EXPECT_EQ(code, c.exit_code) << c.name;
    EXPECT_EQ(got, c.values) << c.name;
  }
}

TEST(ConsoleInput, EchoAndLineEnd) {
  TestConsole t;
  t.keys.type("12 34\r");
  int code = t.run([&] {
    t.con.write("? ");
    // Reading stops after 12, but the whole line was typed and echoed, so 34 is on the screen too.
    // Enter moved the cursor down, which is why the next write begins in row 2.
    EXPECT_EQ(t.con.read_longint(), 12);
    t.con.write("after");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(t.screen().text_at(1, 1, 8), "? 12 34 ");
  EXPECT_EQ(t.screen().text_at(1, 2, 6), "after ");
}

TEST(ConsoleInput, EnterAloneGoesOnOnTheNextRow) {
  TestConsole t;
  t.keys.type("\r\r42\r");
  int code = t.run([&] {
    t.con.go_to(1, 5);
    t.con.write("Luku ? ");
    // Each empty line moves the cursor down a row without repeating the prompt: the prompt is in
    // row 5, the second Enter falls in row 6, 42 is echoed in row 7 and the cursor ends in row 8.
    EXPECT_EQ(t.con.read_longint(), 42);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(t.screen().text_at(1, 5, 10), "Luku ?    ");
  EXPECT_EQ(t.screen().text_at(1, 6, 3), "   ");
  EXPECT_EQ(t.screen().text_at(1, 7, 3), "42 ");
  EXPECT_EQ(t.screen().cursor_row(), 8);
}

TEST(ConsoleInput, EditingErasesItsEcho) {
  TestConsole t;
  // The check given to then() runs in the middle of the typing, once the keys before it are taken.
  // Two backspaces have blanked 3 and 2 by then, leaving the cursor just after the 1.
  t.keys.type("123\b\b").then([&] {
    EXPECT_EQ(t.screen().text_at(1, 1, 4), "1   ");
    EXPECT_EQ(t.screen().cursor_col(), 2);
  });
  t.keys.type("\x1b").then([&] { EXPECT_EQ(t.screen().cursor_col(), 1); });
  t.keys.type("7\r");
  t.con.text_color(14);
  int code = t.run([&] { EXPECT_EQ(t.con.read_longint(), 7); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(CellsAre(t.screen(), 1, 1, "7  ", 14));  // echo in the current colour
}

TEST(ConsoleInput, EditingAcrossTheRowEnd) {
  TestConsole t;
  t.keys.type(
      "abcd\x1b"
      "5\r");
  int code = t.run([&] {
    // Two columns are left in the last row: a and b fill them, and c and d go to the next row
    // after a scroll. The start of the typed text is then in row 24, where Esc has to return for
    // the 5 to land in column 79.
    t.con.go_to(79, 25);
    EXPECT_EQ(t.con.read_longint(), 5);
  });
  EXPECT_EQ(code, 0);
  // The echo wrapped and scrolled the screen; Esc took all of it back.
  EXPECT_EQ(t.screen().text_at(79, 24, 2), "5 ");
  EXPECT_EQ(t.screen().text_at(1, 25, 3), "   ");
}

TEST(ConsoleInput, NotANumberGivesTheErrorReport) {
  TestConsole t;
  t.keys.type("abc\r");
  t.con.text_color(10);
  int code = t.run([&] {
    t.con.write("? ");
    // The refused line stays echoed in row 1 and the report starts on a row of its own, in the
    // colour the program had set. The read does not return, so the write after it is not reached.
    t.con.read_longint();
    t.con.write("never");
  });
  EXPECT_EQ(code, 106);
  EXPECT_EQ(t.row(1).substr(0, 6), "? abc ");
  EXPECT_TRUE(CellsAre(t.screen(), 1, 2, "Runtime error 106 at 0000:0000.", 10));
  EXPECT_EQ(t.screen().cursor_row(), 3);
  EXPECT_EQ(t.screen().cursor_col(), 1);
  EXPECT_GE(t.display.presents, 1);
}

TEST(ConsoleInput, ErrorReportAddress) {
  TestConsole t;
  // The upper 16 bits of the address are printed before the colon and the lower 16 after it, as
  // four upper-case hexadecimal digits each.
  int code = t.run([] { throw RunError{205, 0x1A2Bc0deu}; });
  EXPECT_EQ(code, 205);
  EXPECT_EQ(t.row(1).substr(0, 32), "Runtime error 205 at 1A2B:C0DE. ");
}

TEST(ConsoleInput, KeysAndScanCodes) {
  TestConsole t;
  t.keys.type("a").scan(75).key(13).scan(59);
  std::vector<int> got;
  int code = t.run([&] {
    // Four keys take six reads, because each scan code comes as a 0 followed by the code itself.
    for (int i = 0; i < 6; ++i) got.push_back(t.con.read_key());
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(got, (std::vector<int>{'a', 0, 75, 13, 0, 59}));
  EXPECT_EQ(t.screen().text_at(1, 1, 2), "  ");  // no echo
  EXPECT_EQ(Console::upcase('k'), 'K');
  EXPECT_EQ(Console::upcase('K'), 'K');
  // Only a to z change. 0xE4 lies outside ASCII, and '{' is the character right after 'z', so it
  // checks the upper end of the range.
  EXPECT_EQ(Console::upcase(0xE4), 0xE4);
  EXPECT_EQ(Console::upcase('{'), '{');
}

TEST(ConsoleInput, NumberInputDropsAPendingScanCode) {
  TestConsole t;
  t.keys.scan(80).type("5\r").key('x');
  int code = t.run([&] {
    // This takes the 0 of the scan code and leaves 80 pending. The number input has to drop it:
    // taken as a typed character, 80 is 'P', and "P5" is not a number. The x typed after Enter is
    // kept for the next key read.
    EXPECT_EQ(t.con.read_key(), 0);
    EXPECT_EQ(t.con.read_longint(), 5);
    EXPECT_EQ(t.con.read_key(), 'x');
  });
  EXPECT_EQ(code, 0);
}

TEST(ConsoleInput, CursorKeysWhileTypingAreIgnored) {
  TestConsole t;
  t.keys.type("1").scan(75).type("2\r");
  // The scan code between the digits neither joins the number nor moves the cursor, so the echo
  // stays in step with the line.
  int code = t.run([&] { EXPECT_EQ(t.con.read_longint(), 12); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(t.screen().text_at(1, 1, 3), "12 ");
}

TEST(ConsoleBreak, NoticedAtTheNextWrite) {
  TestConsole t;
  t.keys.key('k').ctrl_break();
  int code = t.run([&] {
    t.con.write("one");
    // Taking the k leaves the break next in the keyboard, where the coming write finds it.
    t.con.read_key();
    t.con.go_to(1, 3);  // no write: not noticed yet
    // The break is noticed before any of this text is shown: ^C stands where "two" would have
    // begun, and the cursor goes to the start of the next row.
    t.con.write("two");
    t.con.write("never");
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(t.row(1).substr(0, 4), "one ");
  EXPECT_EQ(t.row(3).substr(0, 3), "^C ");
  EXPECT_EQ(t.screen().cursor_row(), 4);
  EXPECT_EQ(t.screen().cursor_col(), 1);
}

TEST(ConsoleBreak, EveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(test::ScriptedKeyboard&)> script;
    std::function<void(Console&)> dialog;
    // Ctrl-Break and the end of input give 255 and leave ^C on the screen. A signal gives 128 plus
    // its number, 143 for 15 and 129 for 1, and writes nothing.
    int code;
    const char* row1;  // how row 1 begins at the end
  } cases[] = {
      {"break at a key read", [](auto& k) { k.ctrl_break(); }, [](Console& c) { c.read_key(); },
       255, "^C "},
      {"break while typing a number", [](auto& k) { k.type("12").ctrl_break(); },
       [](Console& c) { c.read_longint(); }, 255, "12^C "},
      {"break during a wait", [](auto& k) { k.ctrl_break(); }, [](Console& c) { c.delay(100); },
       255, "^C "},
      {"end of input", [](auto&) {}, [](Console& c) { c.read_key(); }, 255, "^C "},
      {"break pending before a scan code", [](auto& k) { k.scan(72).ctrl_break(); },
       [](Console& c) {
         // Two reads, because a scan code takes two: 0, then 72. The break ends the run before
         // "after" can be written.
         c.read_key();
         c.read_key();
       },
       255, "^C "},
      {"SIGTERM at a key read", [](auto& k) { k.signal(15); }, [](Console& c) { c.read_key(); },
       143, "   "},
      {"SIGHUP at a write", [](auto& k) { k.signal(1); }, [](Console& c) { c.write("x"); }, 129,
       "   "},
  };
  for (const auto& c : cases) {
    TestConsole t;
    c.script(t.keys);
    int code = t.run([&] {
      c.dialog(t.con);
      t.con.write("after");
    });
    EXPECT_EQ(code, c.code) << c.name;
    // Compares just as many characters as row1 has; for the signals these are blanks, which shows
    // that neither ^C nor the dialog's text was written.
    EXPECT_EQ(t.row(1).substr(0, std::string(c.row1).size()), c.row1) << c.name;
    EXPECT_GE(t.display.presents, 1) << c.name;
  }
}

TEST(ConsoleBreak, ABreakDuringAWaitIsNoticedAfterTheSleep) {
  TestConsole t;
  // The break arrives inside the sleep, so it cannot have been seen before the wait began.
  t.clock.on_sleep = [&](unsigned) { t.keys.ctrl_break(); };
  int code = t.run([&] {
    // The wait runs its full 400 ms and then notices the break itself. No write or key read
    // follows that could do so, and ^C in row 1 shows that the move to row 2 did not take place.
    t.con.delay(400);
    t.con.go_to(1, 2);
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(t.clock.elapsed_ms(), 400u);
  EXPECT_EQ(t.row(1).substr(0, 3), "^C ");
}

}  // namespace
}  // namespace hri
