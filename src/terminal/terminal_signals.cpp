// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_signals.h"

#include <signal.h>

namespace hri {

// Turns queued signals into flags: take() empties the watch and sorts what it finds, each take_
// function below hands its flag out once and clears it, and the terminating signal, once noted, is
// kept.
TerminalSignals::TerminalSignals()
    : watch_({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT}, {SIGTSTP, SIGPIPE},
             {SIGWINCH, SIGCONT}) {}

bool TerminalSignals::take() {
  bool broke = false;
  while (const std::optional<int> sig = watch_.take()) {
    if (*sig == SIGINT) {
      break_pending_ = true;
      broke = true;
    } else if (*sig == SIGWINCH) {
      resized_ = true;
    } else if (*sig == SIGCONT) {
      continued_ = true;
      // Going on counts as a resize too, so one SIGCONT makes both take_continued() and
      // take_resize() report true.
      resized_ = true;
    } else if (end_signal_ == 0) {
      end_signal_ = *sig;
    }
  }
  return broke;
}

bool TerminalSignals::take_break() {
  const bool was = break_pending_;
  break_pending_ = false;
  return was;
}

bool TerminalSignals::take_resize() {
  const bool was = resized_;
  resized_ = false;
  return was;
}

bool TerminalSignals::take_continued() {
  const bool was = continued_;
  continued_ = false;
  return was;
}

}  // namespace hri
