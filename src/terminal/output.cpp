// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/output.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace hri {

namespace {

// A descriptor of the terminal on fd of this program's own, non-blocking
// without touching the shell's; invalid when the terminal can't be opened
// again.
UniqueFd open_own(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

TerminalOutput::TerminalOutput(int fd) : fd_(fd), own_(open_own(fd)) {}

void TerminalOutput::send(std::string_view bytes, const WaitForRoom& wait_for_room) {
  std::size_t done = 0;
  while (done < bytes.size() && !dead()) {
    const ssize_t n = ::write(fd(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      written_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_for_room()) given_up_ = true;
    } else {
      hung_up_ = true;  // nothing more can be shown
    }
  }
}

}  // namespace hri
