// SPDX-License-Identifier: GPL-2.0-or-later
// The clock's waits with what may cut them short, and the signal watch that
// feeds them: both on their own, in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "base/clock.h"
#include "base/signals.h"
#include "base/unique_fd.h"

namespace hri {
namespace {

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  UniqueFd read_end;
  UniqueFd write_end;
};

TEST(MonotonicClock, AWaitLastsItsTimeOnTheWarpedClock) {
  for (double warp : {1.0, 50.0}) {
    SCOPED_TRACE(warp);
    MonotonicClock clock(warp);
    const double before = clock.now();
    clock.sleep_ms(40);
    EXPECT_GE(clock.now() - before, 0.040);
  }
}

TEST(MonotonicClock, AWatchedEventEndsTheWaitWhenItsCallbackSaysSo) {
  MonotonicClock clock;
  Pipe p;
  int calls = 0;
  clock.watch(p.read_end.get(), POLLIN, [&](short revents) {
    ++calls;
    EXPECT_TRUE(revents & POLLIN);
    return true;
  });
  ASSERT_EQ(::write(p.write_end.get(), "x", 1), 1);
  const double before = clock.now();
  clock.sleep_ms(60000);
  EXPECT_EQ(calls, 1);
  EXPECT_LT(clock.now() - before, 60.0);

  // A stop already noted ends the next wait before it starts.
  clock.unwatch(p.read_end.get());
  bool stop = true;
  clock.set_stop_check([&] { return stop; });
  clock.sleep_ms(60000);
  EXPECT_LT(clock.now() - before, 60.0);
}

// A callback may change the watches while the clock runs them: its own
// removed and another's added, then the wait goes on with the new list.
TEST(MonotonicClock, ACallbackThatChangesTheWatches) {
  MonotonicClock clock;
  Pipe first;
  Pipe second;
  int first_calls = 0;
  int second_calls = 0;
  clock.watch(first.read_end.get(), POLLIN, [&](short) {
    ++first_calls;
    clock.unwatch(first.read_end.get());
    clock.watch(second.read_end.get(), POLLIN, [&](short) {
      ++second_calls;
      return true;
    });
    EXPECT_EQ(::write(second.write_end.get(), "y", 1), 1);
    return false;
  });
  ASSERT_EQ(::write(first.write_end.get(), "x", 1), 1);
  clock.sleep_ms(60000);
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(second_calls, 1);
}

// A hang-up stays reported for as long as the descriptor is watched: a
// callback that lets the wait go on is told once, and the wait neither spins
// on it nor ends early.
TEST(MonotonicClock, AHangUpThatKeepsComingIsToldOnce) {
  MonotonicClock clock;
  Pipe p;
  p.write_end.close();
  int calls = 0;
  clock.watch(p.read_end.get(), 0, [&](short revents) {
    ++calls;
    EXPECT_TRUE(revents & POLLHUP);
    return false;
  });
  const double before = clock.now();
  clock.sleep_ms(50);
  EXPECT_EQ(calls, 1);
  EXPECT_GE(clock.now() - before, 0.050);
  // The next wait tells it again.
  clock.sleep_ms(1);
  EXPECT_EQ(calls, 2);
}

class SignalWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::sigprocmask(SIG_SETMASK, nullptr, &mask_before_);
    ::sigaction(SIGUSR1, nullptr, &usr1_before_);
    ::sigaction(SIGPIPE, nullptr, &pipe_before_);
  }
  void TearDown() override {
    ::sigaction(SIGUSR1, &usr1_before_, nullptr);
    ::sigaction(SIGPIPE, &pipe_before_, nullptr);
    ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
  }
  static void set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  static bool blocked(int sig) {
    sigset_t now;
    ::sigprocmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, sig) == 1;
  }
  static bool ignored(int sig) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_IGN;
  }

  sigset_t mask_before_{};
  struct sigaction usr1_before_ {};
  struct sigaction pipe_before_ {};
};

TEST_F(SignalWatchTest, SignalsReadAsInputAndEverythingPutBack) {
  set_handler(SIGPIPE, SIG_DFL);
  {
    SignalWatch w({SIGUSR1}, {SIGPIPE});
    EXPECT_TRUE(w.watches(SIGUSR1));
    EXPECT_TRUE(blocked(SIGUSR1));
    EXPECT_TRUE(ignored(SIGPIPE));
    EXPECT_FALSE(w.take().has_value());
    ASSERT_EQ(::raise(SIGUSR1), 0);
    pollfd p{w.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_EQ(w.take(), SIGUSR1);
    EXPECT_FALSE(w.take().has_value());
  }
  EXPECT_FALSE(blocked(SIGUSR1));
  EXPECT_FALSE(ignored(SIGPIPE));
}

// nohup's SIGHUP, a background start's SIGINT: ignored when the watch is made,
// left ignored, unless the owner must always have it.
TEST_F(SignalWatchTest, ASignalIgnoredAtTheStartStaysIgnored) {
  set_handler(SIGUSR1, SIG_IGN);
  {
    SignalWatch w({SIGUSR1});
    EXPECT_FALSE(w.watches(SIGUSR1));
    EXPECT_FALSE(blocked(SIGUSR1));
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_FALSE(w.take().has_value());
  }
  EXPECT_TRUE(ignored(SIGUSR1));
  {
    SignalWatch w({SIGUSR1}, {}, {SIGUSR1});
    EXPECT_TRUE(w.watches(SIGUSR1));
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_EQ(w.take(), SIGUSR1);
  }
  EXPECT_TRUE(ignored(SIGUSR1));
}

volatile sig_atomic_t g_usr1_delivered = 0;
void count_usr1(int) { g_usr1_delivered = g_usr1_delivered + 1; }

// A signal that came and was never taken is not delivered once the mask is
// put back: the owner that had it is gone.
TEST_F(SignalWatchTest, APendingSignalIsDroppedWithTheWatch) {
  set_handler(SIGUSR1, count_usr1);
  g_usr1_delivered = 0;
  {
    SignalWatch w({SIGUSR1});
    ASSERT_EQ(::raise(SIGUSR1), 0);
  }
  EXPECT_EQ(g_usr1_delivered, 0);
  EXPECT_FALSE(blocked(SIGUSR1));
  ASSERT_EQ(::raise(SIGUSR1), 0);
  EXPECT_EQ(g_usr1_delivered, 1);
}

}  // namespace
}  // namespace hri
