// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/clock.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace hri {

// Turns the system's monotonic time into a clock that can run fast and whose sleeps can be cut
// short. sleep_ms polls the watched descriptors until its deadline passes, the stop check returns
// true or a callback ends it. Callbacks run inside sleep_ms, between polls, and may change the
// watches.
double monotonic_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

namespace {

timespec to_timespec(double seconds) {
  if (seconds < 0) seconds = 0;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // ppoll rejects a tv_nsec of a full second with EINVAL, which would end the sleep early.
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  return ts;
}

}  // namespace

void set_exact_timer_slack() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

// A warp below 1, or NaN, becomes 1, so the division in sleep_ms never sees zero.
MonotonicClock::MonotonicClock(double warp)
    : warp_(warp >= 1.0 ? warp : 1.0), start_(monotonic_seconds()) {}

double MonotonicClock::now() { return (monotonic_seconds() - start_) * warp_; }

void MonotonicClock::watch(int fd, short events, Wake on_event) {
  unwatch(fd);
  watches_.push_back(Watch{fd, events, std::move(on_event)});
}

void MonotonicClock::unwatch(int fd) {
  std::erase_if(watches_, [fd](const Watch& w) { return w.fd == fd; });
}

void MonotonicClock::sleep_ms(unsigned ms) {
  // In real seconds: 500 ms at warp 10 ends 0.05 s from now. Fixed once, so wakes and EINTR don't
  // lengthen the sleep.
  const double deadline = monotonic_seconds() + static_cast<double>(ms) / 1000.0 / warp_;
  std::vector<pollfd> fds;
  // A hang-up or an error stays reported for as long as the descriptor is
  // polled: told once, it is left out for the rest of this sleep.
  std::vector<int> told;
  auto was_told = [&told](int fd) { return std::find(told.begin(), told.end(), fd) != told.end(); };
  for (;;) {
    if (stop_ && stop_()) return;
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return;
    fds.clear();
    // poll skips a negative descriptor; keeping its slot leaves fds and watches_ with matching
    // indexes.
    for (const Watch& w : watches_) fds.push_back(pollfd{was_told(w.fd) ? -1 : w.fd, w.events, 0});
    const timespec ts = to_timespec(left);
    const int n = ::ppoll(fds.data(), fds.size(), &ts, nullptr);
    if (n < 0 && errno != EINTR) return;
    if (n <= 0) continue;
    // A callback may change the watches: take copies of what woke first.
    std::vector<std::pair<Wake, short>> woken;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      woken.emplace_back(watches_[i].on_event, fds[i].revents);
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) told.push_back(fds[i].fd);
    }
    bool end = false;
    // The rest still run after one returns true, even if an earlier callback removed their watch.
    for (auto& [wake, revents] : woken)
      if (wake(revents)) end = true;
    if (end) return;
  }
}

}  // namespace hri
