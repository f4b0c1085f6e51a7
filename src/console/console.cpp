// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console.h"

#include "base/signals.h"

namespace hri {

namespace {

// The attribute the programs start with: light grey on black, no blink.
constexpr Attr kStartAttr{7, 0, false};

}  // namespace

Console::Console(Display& display, Keyboard& keyboard, Clock& clock)
    : display_(display), keyboard_(keyboard), clock_(clock) {
  screen_.attr = kStartAttr;
}

// Puts the start attribute back as well as clearing; clear_screen alone sets no attribute.
void Console::text_mode() {
  screen_.attr = kStartAttr;
  screen_.clear();
}

void Console::clear_screen() { screen_.clear(); }

void Console::clear_to_eol() { screen_.clear_to_eol(); }

void Console::go_to(int col, int row) { screen_.set_cursor(col, row); }

void Console::text_color(int n) {
  // Only the low byte counts. Values above 15 keep their low four bits as the colour and turn
  // blinking on: 142 gives 142 & 15 = 14, blinking yellow.
  n &= 0xFF;
  if (n <= 15) {
    screen_.attr.fg = static_cast<std::uint8_t>(n);
    screen_.attr.blink = false;
  } else {
    screen_.attr.fg = static_cast<std::uint8_t>(n & 15);
    screen_.attr.blink = true;
  }
}

void Console::text_background(int n) { screen_.attr.bg = static_cast<std::uint8_t>(n & 7); }

void Console::write(std::string_view utf8) {
  check_break();
  screen_.put_text(utf8);
}

void Console::write_line(std::string_view utf8) {
  // Checked once for the whole line, so a break cannot fall between the text and its line end.
  check_break();
  screen_.put_text(utf8);
  screen_.put(U'\r');
  screen_.put(U'\n');
}

void Console::write_char(char32_t ch, int width) {
  check_break();
  // Pads on the left: width 5 puts four spaces before ch, while a width of 1 or less, even
  // negative, writes ch alone.
  for (int i = 1; i < width; ++i) screen_.put(U' ');
  screen_.put(ch);
}

void Console::write_int(long value, int width) { write(format_int(value, width)); }

void Console::write_real(Real x, int width, int decimals) {
  write(format_real(x, width, decimals));
}

void Console::check_break() {
  if (auto ev = keyboard_.pending_interrupt()) end_by(*ev);
}

void Console::end_by(const KeyEvent& ev) {
  // A break or a closed keyboard echoes ^C and exits with the break code; a signal leaves the
  // screen as drawn and takes its exit code from the signal number. Both present the screen before
  // throwing.
  if (ev.kind != KeyEvent::Kind::kSignal) {
    screen_.put_text("^C");
    screen_.put(U'\r');
    screen_.put(U'\n');
    display_.present(screen_);
    throw ProgramExit{kBreakExitCode};
  }
  display_.present(screen_);
  throw ProgramExit{exit_code_for_signal(ev.code)};
}

KeyEvent Console::next_key() {
  check_break();
  // Presented before the blocking read, so the user sees everything written so far.
  display_.present(screen_);
  KeyEvent ev = keyboard_.read_key();
  if (ev.kind == KeyEvent::Kind::kBreak || ev.kind == KeyEvent::Kind::kClosed ||
      ev.kind == KeyEvent::Kind::kSignal)
    end_by(ev);
  return ev;
}

std::uint8_t Console::read_key() {
  // An extended key takes two calls: one with code 72 returns 0 first, then 72 without waiting. -1
  // means no code is held.
  if (pending_scan_ >= 0) {
    check_break();
    auto code = static_cast<std::uint8_t>(pending_scan_);
    pending_scan_ = -1;
    return code;
  }
  KeyEvent ev = next_key();
  if (ev.kind == KeyEvent::Kind::kExtended) {
    pending_scan_ = ev.code;
    return 0;
  }
  return ev.code;
}

std::string Console::read_token() {
  // Drops the second half of an extended key, so that a later read_key does not return it after
  // the line.
  pending_scan_ = -1;
  return line_.next_token(screen_, [this] { return next_key(); });
}

std::int32_t Console::read_longint() { return parse_typed_integer(read_token()); }

Real Console::read_real() { return parse_typed_real(read_token()); }

void Console::read_rest_of_line() { line_.drop_rest(); }

void Console::delay(unsigned ms) {
  display_.present(screen_);
  clock_.sleep_ms(ms);
  check_break();
}

bool Console::key_within(unsigned ms) {
  check_break();
  // A held scan code already counts as a key, so there is no wait.
  if (pending_scan_ >= 0) return true;
  display_.present(screen_);
  const bool key = keyboard_.wait_for_key(ms);
  // A break that arrived during the wait ends the program here instead of being reported as a key.
  check_break();
  return key;
}

void Console::flush() { display_.present(screen_); }

// Unlike end_by, throws without presenting the screen itself.
void Console::halt(int code) { throw ProgramExit{code}; }

}  // namespace hri
