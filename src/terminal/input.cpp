// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/input.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "base/clock.h"

namespace hri {

namespace {

// Cheap (vDSO) clock for rate-limiting the hang-up check.
long coarse_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool hangs_up(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

}  // namespace

TerminalInput::TerminalInput(int fd, const std::vector<TermCaps::KeyCap>& keys,
                             const Charset& charset)
    : fd_(fd), decoder_(keys, charset) {}

std::optional<KeyEvent> TerminalInput::next() {
  if (typed_.empty()) return std::nullopt;
  const KeyEvent key = typed_.front();
  typed_.pop_front();
  return key;
}

void TerminalInput::add(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys)
    if (!dropping_ || key.kind == KeyEvent::Kind::kBreak) typed_.push_back(key);
}

// The decoder is told, in whole milliseconds, the time since it was last
// told; what is left of a millisecond is told the next time.
void TerminalInput::tell_time() {
  if (!decoder_.waiting()) return;
  const double now = monotonic_seconds();
  const auto elapsed_ms = static_cast<int>((now - told_at_) * 1000.0);
  if (elapsed_ms <= 0) return;
  told_at_ += elapsed_ms / 1000.0;
  add(decoder_.timeout(elapsed_ms));
}

void TerminalInput::read_bytes() {
  unsigned char buf[256];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) add(decoder_.feed(buf[i]));
    told_at_ = monotonic_seconds();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    closed_ = true;  // end of input: the terminal is gone
  }
}

bool TerminalInput::wait(int other_fd, int limit_ms) {
  tell_time();
  if (!typed_.empty()) return false;  // the held bytes were due
  const std::optional<int> left = decoder_.ms_left();
  int timeout_ms = limit_ms;
  if (left && (timeout_ms < 0 || *left < timeout_ms)) timeout_ms = *left;
  pollfd p[2] = {{fd_, POLLIN, 0}, {other_fd, POLLIN, 0}};
  if (::poll(p, 2, timeout_ms) <= 0) return false;  // EINTR or due: the loop tells
  on_poll(p[0].revents);
  return (p[1].revents & POLLIN) != 0;
}

void TerminalInput::on_poll(short revents) {
  if (hangs_up(revents)) {
    closed_ = true;
  } else if (revents & POLLIN) {
    read_bytes();
  }
}

void TerminalInput::read_ready() {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (closed_ || ::poll(&p, 1, 0) <= 0 || p.revents == 0) return;
    on_poll(p.revents);
  }
}

void TerminalInput::check_hangup() {
  const long now = coarse_ms();
  if (now - last_hangup_check_ < 50) return;
  last_hangup_check_ = now;
  pollfd p{fd_, 0, 0};
  if (::poll(&p, 1, 0) > 0 && hangs_up(p.revents)) closed_ = true;
}

}  // namespace hri
