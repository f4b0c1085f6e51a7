// SPDX-License-Identifier: GPL-2.0-or-later
// The text console: the screen and keyboard operations all three programs
// are written in, over the screen model and the platform seams.
//
// Ending the program: halt() and the Ctrl-Break path throw ProgramExit, run-
// time errors throw RunError; run_dialog() (run_dialog.h) catches both,
// writes the error report for a RunError, and gives the exit code.  The
// numbers' texts are number_text.h's, the typed line line_input.h's.
//
// The display is brought up to date only when the user can look: before a
// blocking key read, before a delay's sleep, in flush(), and when the
// program ends; writes only change the model.
//
// Every write and key read first checks the keyboard for an interrupt:
// Ctrl-Break or end of input writes "^C" and a line end and ends the
// program with exit code 255; a terminating signal ends it with 128 + the
// signal number, writing nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/real.h"
#include "base/run_error.h"
#include "console/errors.h"
#include "console/line_input.h"
#include "console/number_text.h"
#include "console/run_dialog.h"
#include "console/screen.h"
#include "console/seams.h"

namespace hri {

class Console {
 public:
  Console(Display& display, Keyboard& keyboard, Clock& clock);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Clock& clock() { return clock_; }

  // Screen cleared, cursor to (1,1), attribute back to the start one.
  void text_mode();
  void clear_screen();
  void clear_to_eol();
  // Ignored if off the screen.
  void go_to(int col, int row);
  // n <= 15: foreground n, no blink; n > 15: foreground n AND 15, blinking.
  void text_color(int n);
  // Background n AND 7.
  void text_background(int n);

  void write(std::string_view utf8);
  // The text, then carriage return and line feed.
  void write_line(std::string_view utf8 = {});
  // w-1 spaces, then the character.
  void write_char(char32_t ch, int width);
  void write_int(long value, int width);
  void write_real(Real x, int width, int decimals);

  // Number input.  A used-up input line is replaced by a new one, typed
  // with echo in the current attribute: at most 126 characters, Backspace
  // drops the last, Esc all, Enter ends it with a line end.  Spaces, control
  // characters and line ends before the number are skipped, so Enter alone
  // goes on on the next row.  The number runs to the next space or control
  // character; the rest of the line stays for the next read.  A scan code
  // left pending by read_key() is dropped.
  //
  // A typed integer (optional sign, decimal digits or "$" and hexadecimal
  // digits, 32 bits signed); 106 when not of that form or out of range.
  std::int32_t read_longint();
  // The low 16 bits of a typed integer, as the programs keep them.
  std::int16_t read_integer() { return static_cast<std::int16_t>(read_longint()); }
  // A typed real (optional sign, digits, optionally "." and fraction digits,
  // optionally "E" or "e" and an exponent below 64 in size); 106 when not of
  // that form, 205 when beyond the real's largest magnitude.
  Real read_real();
  // Drops the rest of the input line with its end (nothing when the line is
  // used up already).
  void read_rest_of_line();

  // One key without echo: a cursor or function key gives 0, then its scan
  // code on the next read.
  std::uint8_t read_key();
  // Waits at most ms milliseconds for a key, the screen shown first: true
  // when read_key() gives one at once.  A break, end of input or signal
  // ends the program here as in read_key().
  bool key_within(unsigned ms);
  static std::uint8_t upcase(std::uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 32) : ch;
  }

  // Waits ms milliseconds (the screen is shown first).
  void delay(unsigned ms);

  // Shows the screen now.
  void flush();

  // Ends the program with the exit code.
  [[noreturn]] void halt(int code);

  // A line for the user that the program entry prints on stderr once the
  // terminal is back (after the screen has ended the program, say), without
  // the program's name.
  void leave_message_for_exit(std::string line) { exit_messages_.push_back(std::move(line)); }
  const std::vector<std::string>& messages_for_exit() const { return exit_messages_; }

 private:
  void check_break();  // a pending Ctrl-Break, end of input or signal ends the program
  [[noreturn]] void end_by(const KeyEvent& ev);
  // The next key from the keyboard (screen shown first); break, end of
  // input and signals end the program.
  KeyEvent next_key();
  // The next number's text from the input line.
  std::string read_token();

  Screen screen_;
  Display& display_;
  Keyboard& keyboard_;
  Clock& clock_;
  LineInput line_;         // the current typed input line
  int pending_scan_ = -1;  // second code of a cursor or function key
  std::vector<std::string> exit_messages_;
};

}  // namespace hri
