// SPDX-License-Identifier: GPL-2.0-or-later
// The signals of a program on the terminal, taken over for as long as this
// lives (through the signal watch, base/signals.h) and noted as they are
// read: Ctrl-C (SIGINT) is Ctrl-Break; SIGTERM, SIGHUP and SIGQUIT end the
// program (the first one counts); SIGWINCH is a resize; SIGCONT (going on
// after a stop) asks for the modes again and a redraw.  Suspending (which
// would leave the terminal raw under the shell) and SIGPIPE (a trace into a
// pipe whose reader has gone must fail with EPIPE, reported, not end the
// process on the spot) are ignored meanwhile.  A signal that was ignored
// when this was made (nohup, a background start) stays ignored.
#pragma once

#include <optional>

#include "base/signals.h"

namespace hri {

class TerminalSignals {
 public:
  // Throws std::system_error when the signals can't be taken over.
  TerminalSignals();

  // Readable when a signal is pending.
  int fd() const { return watch_.fd(); }
  // Notes every pending signal; true when a Ctrl-C was among them.
  bool take();

  // A break or a terminating signal noted: the program is ending.
  bool ending() const { return break_pending_ || end_signal_ != 0; }
  // The terminating signal noted first (0: none).
  int end_signal() const { return end_signal_; }
  // The noted break, reported once.
  bool take_break();
  // A resize (or going on after a stop) noted since the last call.
  bool take_resize();
  // Going on after a stop noted since the last call.
  bool take_continued();

 private:
  SignalWatch watch_;
  bool break_pending_ = false;
  int end_signal_ = 0;
  bool resized_ = false;
  bool continued_ = false;
};

}  // namespace hri
