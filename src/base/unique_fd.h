// SPDX-License-Identifier: GPL-2.0-or-later
// An owned file descriptor, closed when its owner goes, and the read and
// write loops that every descriptor of the system needs (interrupted calls
// retried, short transfers continued).
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace hri {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes fd.
  void reset(int fd = -1);
  // Closes now and tells whether the close succeeded (errno set if not).
  bool close();

 private:
  int fd_ = -1;
};

// Reads up to size bytes, stopping early only at the end of the file.
// Returns the bytes read, or -1 with errno set.
long read_all(int fd, void* buffer, std::size_t size);

// Writes every byte; false with errno set when that fails.
bool write_all(int fd, std::string_view data);

}  // namespace hri
