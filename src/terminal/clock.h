// The one clock of the programs and the daemon: monotonic, optionally sped up
// (with warp N every wait lasts 1/N as long and now() runs N times as fast),
// with waits that end early when something the owner watches happens (a
// signal arrived, the terminal hung up).  It reads no global state: what may
// cut a wait short is registered with watch().
#pragma once

#include <poll.h>

#include <functional>
#include <vector>

#include "console/seams.h"

namespace hri {

class MonotonicClock : public Clock {
 public:
  explicit MonotonicClock(double warp = 1.0);

  double now() override;
  // Sleeps ms milliseconds of this clock.  While it sleeps, the watched
  // descriptors are polled; when one reports an event its callback runs, and
  // the sleep ends at once if the callback returns true (it may also throw).
  // A hang-up or error, which stays reported, is told once per sleep.
  void sleep_ms(unsigned ms) override;

  // Called with the poll revents of fd; true ends the current sleep.
  using Wake = std::function<bool(short revents)>;
  // events 0 still reports hang-ups and errors.  A later watch of the same
  // descriptor replaces the earlier one.
  void watch(int fd, short events, Wake on_event);
  void unwatch(int fd);

  // Checked before every sleep and after every wake: true ends the sleep at
  // once (a break or a signal already noted by the owner).
  void set_stop_check(std::function<bool()> stop) { stop_ = std::move(stop); }

  double warp() const { return warp_; }

 private:
  struct Watch {
    int fd;
    short events;
    Wake on_event;
  };
  double warp_;
  double start_;
  std::vector<Watch> watches_;
  std::function<bool()> stop_;
};

// Seconds of CLOCK_MONOTONIC.
double monotonic_seconds();

}  // namespace hri
