// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's output writer: bytes go out through a descriptor of the
// terminal of the program's own, non-blocking without touching the shell's,
// so that a terminal which stops taking output (its window frozen, a stalled
// connection) never holds the program in a write while a signal waits to be
// read.  What to do while it takes nothing is the owner's: send() asks it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/unique_fd.h"

namespace hri {

class TerminalOutput {
 public:
  // The terminal on fd (standard output), reopened as the program's own
  // where it can be; else fd itself.
  explicit TerminalOutput(int fd);

  int fd() const { return own_ ? own_.get() : fd_; }

  // Called while the terminal takes no output: waits until it may (polling
  // fd() for POLLOUT) and gives false when the output is to be given up.
  using WaitForRoom = std::function<bool()>;
  // Writes bytes whole, unless the terminal hangs up or wait_for_room gives
  // up: then nothing more is ever written.
  void send(std::string_view bytes, const WaitForRoom& wait_for_room);

  // Nothing more can be shown: the terminal hung up or was given up.
  bool dead() const { return hung_up_ || given_up_; }
  // A write failed: the terminal is gone.
  bool hung_up() const { return hung_up_; }
  // Bytes written so far.
  std::size_t written() const { return written_; }

 private:
  int fd_;
  UniqueFd own_;
  bool hung_up_ = false;
  bool given_up_ = false;
  std::size_t written_ = 0;
};

}  // namespace hri
