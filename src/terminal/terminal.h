// The terminal back end: shows the screen model on a real terminal through
// ncursesw/terminfo, decodes keys into PC key codes, and keeps the terminal
// sane on every way out.
//
// Drawing goes through terminfo capabilities (cup, setaf/setab, blink, sgr0
// ...) written straight to standard output; ncursesw is used for the terminal
// description and for key decoding (keypad) only, so it never switches to the
// alternate screen nor clears anything on the way out: the last screen stays
// visible after the program ends, with the shell prompt below it.
//
// Signals: Ctrl-C (SIGINT) is Ctrl-Break; SIGTERM, SIGHUP and SIGQUIT end the
// program with 128 + the signal number; SIGWINCH redraws; SIGCONT (going on
// after a stop) sets the terminal modes again and redraws.  The handlers only
// set flags and wake blocked waits through a pipe.  A signal that was ignored
// when the terminal was opened (nohup, a background start) stays ignored.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "console/seams.h"

namespace hri {

class Screen;

// The clock of the real world, optionally sped up: with warp N every wait
// lasts 1/N as long and now() runs N times as fast.  Sleeps wake early when
// a signal (Ctrl-C, SIGTERM, SIGHUP) arrives or the terminal is closed.
class RealClock : public Clock {
 public:
  explicit RealClock(double warp = 1.0);
  double now() override;
  void sleep_ms(unsigned ms) override;

 private:
  double warp_;
  double start_;
};

class Terminal : public Display, public Keyboard {
 public:
  // Takes over the terminal on standard input/output.  When they are no
  // terminal, or the terminal is smaller than 80x25, prints a clear message
  // on stderr and ends the process with exit code 2, drawing nothing.
  // title is set as the terminal title ("ROTAKO - simulated interface").
  static std::unique_ptr<Terminal> open(const std::string& title);
  ~Terminal() override;  // restore()

  void present(const Screen& screen) override;
  KeyEvent read_key() override;
  std::optional<KeyEvent> pending_interrupt() override;

  // Puts the terminal back into its normal mode, leaving the last screen
  // visible with the cursor below it.  Safe to call more than once.
  void restore();

  // Bytes written to the terminal so far (for the benchmarks).
  std::size_t bytes_written() const;

  // The terminal's present size, and whether it is too small for the
  // 80x25 screen (a notice is shown instead until it is large enough).
  int columns() const;
  int rows() const;
  bool too_small() const;

  struct Impl;

 private:
  explicit Terminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hri
