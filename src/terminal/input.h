// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's input reader: reads the typed bytes from the terminal on
// standard input, feeds them to the key decoder and tells it the time that
// passes without a byte (the decoder itself keeps no clock), and queues the
// keys it gives.  It also notices the terminal hanging up, or the end of
// input: then closed() holds for good.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "console/seams.h"
#include "terminal/caps.h"
#include "terminal/charset.h"
#include "terminal/keys.h"

namespace hri {

class TerminalInput {
 public:
  TerminalInput(int fd, const std::vector<TermCaps::KeyCap>& keys, const Charset& charset);

  int fd() const { return fd_; }

  // The next key typed and decoded, if any.
  std::optional<KeyEvent> next();
  // Whether a decoded key waits to be read.
  bool has_key() const { return !typed_.empty(); }
  // Blocks until a byte comes (read and decoded), the terminal hangs up,
  // bytes held for a key sequence are due, or other_fd is readable: then
  // true.  Returns early, having done nothing, when a signal interrupts it
  // or limit_ms (unless negative) has passed.
  bool wait(int other_fd, int limit_ms = -1);
  // Reads and decodes what has been typed, without waiting.
  void read_ready();
  // Whether the terminal has hung up, looked at without waiting (at most
  // every 50 ms: it is asked between port accesses).
  void check_hangup();
  // For the poll of the one who waits instead: its revents on fd().
  void on_poll(short revents);

  // Keys typed from now on are dropped (a break still counts) until
  // taking them again.
  void drop_keys(bool drop) { dropping_ = drop; }

  bool closed() const { return closed_; }

 private:
  void read_bytes();
  void add(const std::vector<KeyEvent>& keys);
  void tell_time();

  int fd_;
  KeyDecoder decoder_;
  std::deque<KeyEvent> typed_;  // decoded, not yet read
  double told_at_ = 0;          // when the decoder was last told the time
  bool dropping_ = false;
  bool closed_ = false;
  long last_hangup_check_ = 0;
};

}  // namespace hri
