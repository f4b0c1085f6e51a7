// The terminal back end: shows the screen model on a real terminal through
// ncursesw/terminfo, decodes keys into PC key codes, and keeps the terminal
// sane on every way out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/seams.h"

namespace hri {

class Screen;

// The clock of the real world, optionally sped up: with warp N every wait
// lasts 1/N as long and now() runs N times as fast.  Sleeps wake early when
// a signal (Ctrl-C, SIGTERM, SIGHUP) arrives.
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

  struct Impl;

 private:
  explicit Terminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hri
