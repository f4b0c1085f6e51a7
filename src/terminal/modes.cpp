// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/modes.h"

#include <unistd.h>

#include <cerrno>

#include "terminal/terminal.h"

namespace hri {

namespace {

// Set once the output already sent has drained (and with it, when
// flush_input, the unread input dropped); a signal arriving during that
// wait must not leave the modes half done.
void set_modes(int fd, const termios& modes, bool flush_input) {
  const int when = flush_input ? TCSAFLUSH : TCSADRAIN;
  while (::tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}

}  // namespace

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  if (::tcgetattr(fd_, &saved_) != 0) throw TerminalRefusal("cannot read the terminal modes");
}

TerminalModes::~TerminalModes() { restore(); }

void TerminalModes::raw() {
  termios t = saved_;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN | NOFLSH));
  t.c_lflag |= ISIG;  // Ctrl-C stays a signal, and drops what was typed ahead
  t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  set_modes(fd_, t, false);
  changed_ = true;
}

void TerminalModes::restore() {
  if (!changed_) return;
  changed_ = false;
  set_modes(fd_, saved_, true);
}

}  // namespace hri
