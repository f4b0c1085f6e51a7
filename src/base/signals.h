// SPDX-License-Identifier: GPL-2.0-or-later
// The signals a program takes over, held for as long as the owner lives:
// they are blocked and read from one signalfd, so that a poll loop or a
// clock wait sees them as input.  On destruction the signal mask and the
// dispositions are put back as they were.  A signal that was ignored when
// the watch was made (nohup, a background start) stays ignored unless it is
// named in always.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "base/unique_fd.h"

namespace hri {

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
