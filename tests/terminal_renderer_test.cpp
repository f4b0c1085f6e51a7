// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer on its own: frames of the screen model into bytes, through
// fixed terminfo entries, the bytes replayed into a terminal (libvterm) and
// compared with the model cell by cell, or compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "support/vterm_screen.h"
#include "terminal/caps.h"
#include "terminal/charset.h"
#include "terminal/renderer.h"

namespace hri {
namespace {

using test::CellInfo;
using test::VtScreen;

TermCaps caps_of(const char* term) {
  std::optional<TermCaps> caps = TermCaps::load(term);
  EXPECT_TRUE(caps.has_value()) << term;
  return caps.value_or(TermCaps{});
}

// A screen in every colour, blinking and steady, with letters beyond ASCII
// and the bottom row written to its end.
Screen sample() {
  Screen s;
  s.put_text("UTF-8: äöÄ Ö å");
  for (int fg = 0; fg <= 15; ++fg) {
    s.set_cursor(1 + fg * 5, 3);
    s.attr = Attr{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(fg == 0 ? 7 : 0), false};
    std::string label = "F";
    label += std::to_string(fg);
    s.put_text(label);
  }
  s.set_cursor(1, 5);
  s.attr = Attr{11, 1, true};
  s.put_text("BLINK");
  s.attr = Attr{};
  s.set_cursor(1, 25);
  s.put_text(std::string(79, '='));
  s.set_cursor(79, 24);
  return s;
}

struct Type {
  const char* term;
  bool colours;  // 8 or more
};

// Every cell of the model as the terminal shows it: its text, its colours
// (none where the terminal has none), its blink.
TEST(Renderer, FrameReplayedShowsTheModelOnEachTerminalType) {
  for (Type t : {Type{"xterm-256color", true}, Type{"xterm", true}, Type{"linux", true},
                 Type{"vt100", false}, Type{"rxvt-unicode", true}}) {
    SCOPED_TRACE(t.term);
    const TermCaps caps = caps_of(t.term);
    Renderer r(caps, Charset::utf8(), true, 80, 25);
    VtScreen vt(80, 25);
    const Screen s = sample();
    vt.write(r.clear() + r.frame(s));
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        if (col == 80 && row == 25) continue;
        const Cell& want = s.at(col, row);
        const CellInfo got = vt.cell(col, row);
        SCOPED_TRACE("column " + std::to_string(col) + ", row " + std::to_string(row));
        ASSERT_EQ(got.text.empty() ? " " : got.text, encode_utf8(want.ch));
        ASSERT_EQ(got.blink, want.attr.blink && !caps.blink.empty());
        if (t.colours) {
          ASSERT_EQ(got.fg, want.attr.fg == 7 && want.attr.bg == 0 ? got.fg : want.attr.fg);
          ASSERT_EQ(got.bg == -1 ? 0 : got.bg, want.attr.bg);
        } else {
          ASSERT_EQ(got.fg, -1);
          ASSERT_EQ(got.bg, -1);
        }
      }
    }
    EXPECT_EQ(vt.cursor_col(), 79);
    EXPECT_EQ(vt.cursor_row(), 24);
    EXPECT_TRUE(vt.scrolled_off().empty());
  }
}

// After the first frame only what changed is written: nothing for the
// same frame, the cursor move, the colour and the one character for a letter.
// The very last cell of an 80x25 terminal: drawn where the terminal holds
// the wrap until the next character (am with xenl, as xterm), nothing
// scrolled; left alone where writing it would scroll the screen (am
// without xenl, as ansi).
TEST(Renderer, TheBottomRightCell) {
  Screen s;
  s.set_cursor(1, 1);
  s.put_text("TOP");
  s.at(80, 25) = Cell{U'X', Attr{}};  // as written, not scrolled as a write there would
  s.set_cursor(1, 2);
  {
    const TermCaps caps = caps_of("xterm-256color");
    ASSERT_TRUE(caps.auto_margins && caps.newline_glitch);
    Renderer r(caps, Charset::utf8(), true, 80, 25);
    VtScreen vt(80, 25);
    vt.write(r.clear() + r.frame(s));
    EXPECT_EQ(vt.cell(80, 25).text, "X");
    EXPECT_EQ(vt.text_at(1, 1, 3), "TOP");
    EXPECT_TRUE(vt.scrolled_off().empty());
  }
  {
    const TermCaps caps = caps_of("ansi");
    ASSERT_TRUE(caps.auto_margins && !caps.newline_glitch);
    Renderer r(caps, Charset::utf8(), true, 80, 25);
    r.clear();
    EXPECT_EQ(r.frame(s).find('X'), std::string::npos);
  }
}

TEST(Renderer, OnlyWhatChangedByteForByte) {
  const TermCaps caps = caps_of("xterm-256color");
  Renderer r(caps, Charset::utf8(), true, 80, 25);
  Screen s = sample();
  r.clear();
  r.frame(s);
  EXPECT_EQ(r.frame(s), "");
  s.set_cursor(10, 12);
  s.attr = Attr{14, 0, false};
  s.put_text("X");
  s.set_cursor(79, 24);
  EXPECT_EQ(r.frame(s), "\x1b[12;10H\x1b[93mX\x1b[24;79H");
  // A change a few cells on is joined by writing the cells between again.
  s.set_cursor(13, 12);
  s.put_text("Y");
  s.set_cursor(10, 12);
  s.put_text("Z");
  s.set_cursor(79, 24);
  EXPECT_EQ(r.frame(s), "\x1b[12;10HZ\x1b[37m  \x1b[93mY\x1b[24;79H")
      << "the cells between in their own colour";
}

// The letters in the terminal's set: UTF-8, an 8-bit set's own bytes, or
// ASCII that keeps the columns; control characters and wide ones as '?'.
TEST(Renderer, LettersInTheCharacterSet) {
  std::array<char32_t, 128> latin1{};
  for (int b = 0xa0; b <= 0xff; ++b)
    latin1[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(b);
  struct Case {
    const char* name;
    Charset set;
    const char* bytes;
  };
  const Case cases[] = {
      {"UTF-8", Charset::utf8(), "\xc3\xa4\xc3\xb6\xc3\x84\xc3\x96\xc3\xa5\xe2\x82\xac??"},
      {"ISO-8859-1", Charset::eight_bit(latin1), "\xe4\xf6\xc4\xd6\xe5???"},
      {"ASCII", Charset::ascii(), "aoAOa???"},
  };
  const TermCaps caps = caps_of("xterm-256color");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(caps, c.set, true, 80, 25);
    Screen s;
    s.put_text("äöÄÖå€");
    s.at(7, 1).ch = 0x01;       // a control character
    s.at(8, 1).ch = U'\u4e00';  // two columns wide
    r.clear();
    const std::string bytes = r.frame(s);
    EXPECT_NE(bytes.find(c.bytes), std::string::npos) << bytes;
  }
}

// NO_COLOR: not one colour sequence, the blink and the text kept.
TEST(Renderer, WithoutColours) {
  const TermCaps caps = caps_of("xterm-256color");
  Renderer r(caps, Charset::utf8(), false, 80, 25);
  VtScreen vt(80, 25);
  const Screen s = sample();
  const std::string bytes = r.clear() + r.frame(s);
  vt.write(bytes);
  for (int fg = 0; fg <= 15; ++fg) {
    const CellInfo c = vt.cell(1 + fg * 5, 3);
    EXPECT_EQ(c.text, "F");
    EXPECT_EQ(c.fg, -1);
    EXPECT_EQ(c.bg, -1);
    EXPECT_FALSE(c.bold);
  }
  EXPECT_TRUE(vt.cell(1, 5).blink);
  EXPECT_EQ(vt.text_at(1, 1, 14), "UTF-8: äöÄ Ö å");
  for (int n : {1, 3, 9, 14}) {
    EXPECT_EQ(bytes.find(caps.put(caps.setaf, n)), std::string::npos) << n;
    EXPECT_EQ(bytes.find(caps.put(caps.setab, n)), std::string::npos) << n;
  }
}

// The way out: the pen reset, the cursor where the prompt goes, the title
// taken back off xterm's title stack.
TEST(Renderer, LeavingPutsThePromptBelowAndTheTitleBack) {
  const TermCaps caps = caps_of("xterm-256color");
  Renderer r(caps, Charset::utf8(), true, 80, 30);
  VtScreen vt(80, 30);
  vt.set_title("shell");
  vt.write(r.set_title("PROBE - test") + r.clear() + r.frame(sample()));
  EXPECT_EQ(vt.title(), "PROBE - test");
  vt.write(r.leave());
  EXPECT_EQ(vt.title(), "shell");
  EXPECT_EQ(vt.cursor_row(), 26);
  EXPECT_EQ(vt.cursor_col(), 1);
  EXPECT_EQ(vt.pen().fg, -1);
  EXPECT_FALSE(vt.pen().blink);
}

}  // namespace
}  // namespace hri
