// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace hri {

// Closes owned descriptors and carries whole buffers through partial reads and writes; reset()
// drops the result of its close, so an owner that must know about a failure calls close() first,
// after which reset() finds -1 and closes nothing.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  if (fd_ < 0) return true;
  // Ownership ends before the call, so the destructor can't close a number that has been reused.
  const int fd = release();
  // Linux releases the descriptor even when close() reports EINTR: never retry.
  return ::close(fd) == 0 || errno == EINTR;
}

long read_all(int fd, void* buffer, std::size_t size) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, p + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Bytes already read are not reported on an error.
      return -1;
    }
  }
  return static_cast<long>(done);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      errno = EIO;  // nothing taken: never loop on it
      return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace hri
