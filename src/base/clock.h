// SPDX-License-Identifier: GPL-2.0-or-later
// Time for the programs, the daemon and the port layer: the Clock seam that
// the console, the simulated interface and the rotor glue wait on (tests put
// a fake one in), and the real clock behind it.
//
// MonotonicClock is the one clock of the programs and the daemon: monotonic,
// optionally sped up (with warp N every wait lasts 1/N as long and now() runs
// N times as fast), with waits that end early when something the owner
// watches happens (a signal arrived, the terminal hung up).  It reads and
// sets no global state: what may cut a wait short is registered with
// watch(), and the timer slack its waits are measured against is the
// process's, set at the program's entry (set_exact_timer_slack()).
#pragma once

#include <poll.h>

#include <functional>
#include <vector>

namespace hri {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the program started, on this clock.
  virtual double now() = 0;
  // Sleeps for ms milliseconds of this clock (may return early when an
  // interrupt arrives; the console checks for one afterwards).
  virtual void sleep_ms(unsigned ms) = 0;
};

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

// For the whole process: sleeps end when asked, not up to 50 us late as the
// kernel allows by default (over the detection sweep's 256 waits of 5 ms
// that alone is 1 %).  Called once at a program's entry.
void set_exact_timer_slack();

}  // namespace hri
