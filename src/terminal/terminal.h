// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal back end: shows the screen model on a real terminal, decodes
// its keys into PC key codes, and keeps the terminal sane on every way out.
// Its parts, each with one job: the capabilities of the terminal type
// (caps.h), the character set of the locale (charset.h), the frame renderer
// (renderer.h), the output writer (output.h), the input reader (input.h)
// with its key decoder (keys.h), the signals (terminal_signals.h) and the
// modes (modes.h); Terminal composes them.  ncursesw serves for terminfo only; nothing switches
// to the alternate screen nor clears anything on the way out: the last
// screen stays visible after the program ends, with the shell prompt below.
//
// Signals: Ctrl-C (SIGINT) is Ctrl-Break; SIGTERM, SIGHUP and SIGQUIT end the
// program with 128 + the signal number, and so does the terminal hanging up
// (129) however that is noticed; SIGWINCH redraws; SIGCONT (going on after a
// stop) sets the terminal modes again and redraws.  A signal that was ignored
// when the terminal was taken over (nohup, a background start) stays
// ignored.  Before take_over() the signals are the program's own: its entry
// ends it at once on a stop signal (StopSignalsAtEntry, base/signals.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/failure.h"
#include "console/seams.h"

namespace hri {

class MonotonicClock;
class Screen;

// The terminal can't be used (no terminal, too small, unknown type ...):
// what() is the message for the user.  Nothing was drawn and the terminal
// is as it was.
class TerminalRefusal : public Failure {
 public:
  using Failure::Failure;
};

class Terminal : public Display, public Keyboard {
 public:
  // The terminal on standard input/output, checked and ready to be taken
  // over; nothing is written to it yet and its modes are as they were.
  // Throws TerminalRefusal when standard input and output are no terminal,
  // the terminal is smaller than 80x25 or its type unknown.  Takes no
  // signal over.  title is what
  // take_over() sets as the terminal title ("ROTAKO - simulated interface").
  // The character set follows the locale the program has set (LC_CTYPE, at
  // its entry); NO_COLOR set and not empty drops colour.
  static std::unique_ptr<Terminal> prepare(const std::string& title, MonotonicClock& clock);
  // Takes the terminal over: its signals, the program's modes, the title,
  // the screen cleared; the signals and the terminal's hang-up registered
  // with the clock, so that the clock's waits end when one comes.  The
  // title and the modes are put back on the way out.  Throws
  // std::system_error when the signals can't be taken over (nothing
  // changed then).
  void take_over();
  // prepare() and take_over() in one.
  static std::unique_ptr<Terminal> open(const std::string& title, MonotonicClock& clock);
  ~Terminal() override;  // restore()

  void present(const Screen& screen) override;
  KeyEvent read_key() override;
  std::optional<KeyEvent> pending_interrupt() override;
  bool wait_for_key(unsigned ms) override;

  // Puts the terminal back into its normal mode, leaving the last screen
  // visible with the cursor below it and no typed-ahead input.  Safe to
  // call more than once; writes nothing when the terminal was never taken
  // over.
  void restore();

  // Bytes written to the terminal so far (for the benchmarks).
  std::size_t bytes_written() const;

  // The terminal's present size, and whether it is too small for the
  // 80x25 screen (a notice is shown instead until it is large enough).
  int columns() const;
  int rows() const;
  bool too_small() const;

 private:
  struct Impl;
  explicit Terminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hri
