// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon's listening socket: bound and listening from the start, before
// the detection sweep (so that a taken address is told at once and nobody
// else can take it meanwhile; connections wait in its queue until the
// daemon serves), and the accepted connections, with a descriptor kept in
// reserve for when the process runs out of them.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "rotctld/log.h"

namespace hri::rotctld {

// The kernel's send and receive buffer of each connection.  Left to
// itself the kernel grows them to megabytes: a client that never reads
// would then swallow hundreds of thousands of answers before the daemon
// could tell, and many such connections would pin the system's memory.
// Answers and commands are short lines: this is ample.
inline constexpr std::size_t kConnectionBuffer = 64 * 1024;

// "127.0.0.1:4533", "[::1]:4533".
std::string address_text(const sockaddr* sa, socklen_t len);
// 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6 (::ffff:127.0.0.1).
bool is_loopback(const sockaddr* sa);

// The log's words for a connection refused, "connection from PEER refused:
// WHY": the listener's when it runs out of descriptors, the server's when
// no seat can be had.
std::string refusal_text(const std::string& peer, const std::string& why);

// Closes a connection with a reset instead of the orderly end: one refused
// or pushed out leaves no TIME_WAIT behind, so that a stream of them fills
// no table of the system's.
void close_with_reset(UniqueFd& fd);

class Listener {
 public:
  explicit Listener(DaemonLog& log) : log_(log) {}

  // Binds the first address of ADDR that can be had and listens on it, and
  // logs the address (with a warning when it is not a loopback address);
  // false (logged) when none can be had.
  bool open(const std::string& address, std::uint16_t port);
  int fd() const { return fd_.get(); }

  struct Accepted {
    UniqueFd fd;
    std::string peer;  // "127.0.0.1:50000"
    std::string host;  // "127.0.0.1"
    bool loopback = false;
  };
  // The next waiting connection, non-blocking; nothing when none waits (or
  // one had to be refused for want of descriptors: then it is closed and
  // logged, and the caller should ask again).
  enum class Result { kAccepted, kRefused, kNone };
  Result accept(Accepted& out);

 private:
  DaemonLog& log_;
  std::string address_;
  UniqueFd fd_;
  // Given up for a moment when the process runs out of descriptors, so that
  // a waiting connection can be taken and closed instead of staying in the
  // queue (and the poll loop spinning on it).
  UniqueFd spare_;
};

}  // namespace hri::rotctld
