// SPDX-License-Identifier: GPL-2.0-or-later
// The signals a program takes over, held for as long as the owner lives:
// they are blocked and read from one signalfd, so that a poll loop or a
// clock wait sees them as input.  On destruction the signal mask and the
// dispositions are put back as they were.  A signal that was ignored when
// the watch was made (nohup, a background start) stays ignored unless it is
// named in always.
//
// Before a watch is made, StopSignalsAtEntry ends the program on a stop
// signal at once.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "base/unique_fd.h"

namespace hri {

// The exit code of a program ended by a signal: Ctrl-C (SIGINT) is
// Ctrl-Break, 255; any other signal gives 128 + its number.
inline constexpr int kBreakExitCode = 255;
constexpr int exit_code_for_signal(int sig) { return sig == SIGINT ? kBreakExitCode : 128 + sig; }

// The stop signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) from a program's
// entry until a SignalWatch takes them over, and again after it: each ends
// the program at once with exit_code_for_signal(), whatever it is doing
// then (an open or a claim of the port that waits, a file being read), and
// SIGINT writes a line end on a terminal first (one typed shows "^C" there
// itself).  For the time before the terminal is taken over, when nothing
// has been changed that would have to be put back.  They are unblocked
// too: a mask inherited from the parent would otherwise hold one that
// comes, or came before the start, until the watch.  A signal ignored at
// the start (nohup) stays ignored.  On destruction the dispositions and the
// mask are put back as they were.
class StopSignalsAtEntry {
 public:
  StopSignalsAtEntry();
  ~StopSignalsAtEntry();
  StopSignalsAtEntry(const StopSignalsAtEntry&) = delete;
  StopSignalsAtEntry& operator=(const StopSignalsAtEntry&) = delete;

 private:
  sigset_t old_mask_{};
  std::vector<std::pair<int, struct sigaction>> old_actions_;
};

class SignalWatch {
 public:
  // Takes over signals (blocked, read from fd()); also ignores those in
  // ignored (SIGPIPE, SIGTSTP ...) until the watch ends.  Throws
  // std::system_error when the signalfd can't be made.
  SignalWatch(std::initializer_list<int> signals, std::initializer_list<int> ignored = {},
              std::initializer_list<int> always = {});
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable when a signal is pending.
  int fd() const { return fd_.get(); }
  // The next pending signal, without waiting.
  std::optional<int> take();
  // Whether sig was taken over (not left ignored).
  bool watches(int sig) const;

 private:
  UniqueFd fd_;
  sigset_t taken_{};
  sigset_t old_mask_{};
  std::vector<std::pair<int, struct sigaction>> old_actions_;
};

}  // namespace hri
