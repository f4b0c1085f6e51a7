// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's modes, held for as long as the owner lives: read when made,
// switched to the program's raw input (no echo, keys at once, Ctrl-C still a
// signal), and put back as they were on the way out, with every byte typed
// for the program and not read dropped, so that none of it reaches the shell.
#pragma once

#include <termios.h>

namespace hri {

class TerminalModes {
 public:
  // Reads the modes of the terminal on fd; throws TerminalRefusal when it
  // can't.
  explicit TerminalModes(int fd);
  ~TerminalModes();  // restore()
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // The program's modes (again, after the shell had the terminal).
  void raw();
  // The modes as found, unread input dropped.  Safe to call more than once;
  // does nothing when raw() was never called.
  void restore();

 private:
  int fd_;
  termios saved_{};
  bool changed_ = false;
};

}  // namespace hri
