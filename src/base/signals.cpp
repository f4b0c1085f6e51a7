// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/signals.h"

#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace hri {

namespace {

// Handles signals in two modes: a handler that ends the process on the spot, for the time just
// after entry, and a watch that blocks its signals and hands them out one at a time from a
// signalfd. Both objects record the mask and the dispositions they replace and put them back in
// their destructors. Where both are in use, the one made last must therefore go first, or an
// outdated state is restored.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Only what is safe in a handler: tcgetattr, write, _exit.
void end_at_once(int sig) {
  termios modes{};
  // tcgetattr() succeeds only on a terminal, so redirected output gets no stray line end.
  if (sig == SIGINT && ::tcgetattr(STDOUT_FILENO, &modes) == 0) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "\r\n", 2);
  }
  ::_exit(exit_code_for_signal(sig));
}

}  // namespace

StopSignalsAtEntry::StopSignalsAtEntry() {
  sigset_t stops;
  sigemptyset(&stops);
  struct sigaction end {};
  end.sa_handler = end_at_once;
  sigfillset(&end.sa_mask);  // one ending at a time
  for (int sig : kStopSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // Skipped before anything is recorded, so neither its disposition nor its mask bit is touched,
    // here or in the destructor.
    if (old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &end, &old);
    old_actions_.emplace_back(sig, old);
    sigaddset(&stops, sig);
  }
  ::sigprocmask(SIG_UNBLOCK, &stops, &old_mask_);
}

StopSignalsAtEntry::~StopSignalsAtEntry() {
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  // The old mask is already back, so a signal it blocks stays pending instead of meeting the
  // restored disposition.
  for (auto& [sig, old] : old_actions_) ::sigaction(sig, &old, nullptr);
}

SignalWatch::SignalWatch(std::initializer_list<int> signals, std::initializer_list<int> ignored,
                         std::initializer_list<int> always) {
  sigemptyset(&taken_);
  for (int sig : signals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    const bool forced = std::find(always.begin(), always.end(), sig) != always.end();
    if (old.sa_handler == SIG_IGN && !forced) continue;
    sigaddset(&taken_, sig);
  }
  ::sigprocmask(SIG_BLOCK, &taken_, &old_mask_);
  fd_.reset(::signalfd(-1, &taken_, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd_) {
    // The mask call may overwrite errno. It must be undone here, as a constructor that throws gets
    // no destructor call.
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    throw std::system_error(err, std::generic_category(), "signalfd");
  }
  for (int sig : ignored) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    struct sigaction old {};
    ::sigaction(sig, &ign, &old);
    old_actions_.emplace_back(sig, old);
  }
}

SignalWatch::~SignalWatch() {
  for (auto& [sig, old] : old_actions_) ::sigaction(sig, &old, nullptr);
  fd_.close();
  // Signals still pending are delivered as the mask is put back, with the
  // owner's handlers gone: drain the ones the owner did not take.
  timespec zero{};
  while (::sigtimedwait(&taken_, nullptr, &zero) > 0) {
  }
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

std::optional<int> SignalWatch::take() {
  signalfd_siginfo si{};
  for (;;) {
    const ssize_t n = ::read(fd_.get(), &si, sizeof si);
    if (n == static_cast<ssize_t>(sizeof si)) return static_cast<int>(si.ssi_signo);
    // Only an interrupted read is repeated; an empty queue fails with EAGAIN and gives nullopt.
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

bool SignalWatch::watches(int sig) const { return sigismember(&taken_, sig) == 1; }

}  // namespace hri
