// The text console: the screen and keyboard operations all three programs
// are written in, over the screen model and the platform seams.
//
// Ending the program: halt() and the Ctrl-Break path throw ProgramExit, run-
// time errors throw RunError; run_dialog() catches both, writes the error
// report for a RunError, and gives the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "console/real.h"
#include "console/screen.h"
#include "console/seams.h"

namespace hri {

// Fixed-point text of x with d decimals, rounded half away from zero,
// right-aligned in w and widened when longer; a negative value keeps its
// sign when it rounds to zero ("-0.0"); no point when d = 0.
std::string format_real(Real x, int width, int decimals);
// Decimal text of v right-aligned in width, never cut.
std::string format_int(long v, int width);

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

  // A typed integer (decimal or $hex, 32 bits signed); 106 when not a number.
  std::int32_t read_longint();
  // The low 16 bits of a typed integer, as the programs keep them.
  std::int16_t read_integer() { return static_cast<std::int16_t>(read_longint()); }
  // A typed real; 106 when not a number.
  Real read_real();
  // Drops the rest of the input line with its end (nothing when the line is
  // used up already).
  void read_rest_of_line();

  // One key without echo: a cursor or function key gives 0, then its scan
  // code on the next read.
  std::uint8_t read_key();
  static std::uint8_t upcase(std::uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 32) : ch;
  }

  // Waits ms milliseconds (the screen is shown first).
  void delay(unsigned ms);

  // Shows the screen now.
  void flush();

  // Ends the program with the exit code.
  [[noreturn]] void halt(int code);

  // Writes "Runtime error N at XXXX:XXXX." and a line end at the cursor.
  void write_error_report(const RunError& error);

 private:
  void check_break();  // a pending Ctrl-Break, end of input or signal ends the program
  [[noreturn]] void end_by(const KeyEvent& ev);
  // The next key from the keyboard (screen shown first); break, end of
  // input and signals end the program.
  KeyEvent next_key();
  // A new input line typed with echo and editing, ended by Enter.
  void read_line();
  // The next number's text: up to the next space or control character.
  std::string read_token();
  // Takes back the echo of the last typed character.
  void erase_back();

  Screen screen_;
  Display& display_;
  Keyboard& keyboard_;
  Clock& clock_;
  std::string line_;         // the current typed input line
  std::size_t line_pos_ = 0;
  bool line_used_up_ = true;
  int pending_scan_ = -1;     // second code of a cursor or function key
};

// Runs a dialog on the console and gives its exit code: 0 when it returns,
// the code of halt(), or the error number after writing the error report.
int run_dialog(Console& console, const std::function<void()>& dialog);

}  // namespace hri
