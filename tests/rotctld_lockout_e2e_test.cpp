// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld against lock-out, end to end on the simulated interface: no
// local user can keep a client that polls out, not by holding as many
// connections as a login's descriptor limit allows and sending empty lines,
// not by flooding without reading.  Each attack runs a minute of the
// daemon's clock sped up ten times, and again in real time: for
// HRI_LOCKOUT_SECONDS seconds (15 unless set; the proof of a full minute is
// HRI_LOCKOUT_SECONDS=60).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "support/daemon_process.h"
#include "support/rotctld_station.h"

namespace hri {
namespace {

using Clock = std::chrono::steady_clock;
using test::connect_to;
using test::count_of;
using test::launch_for;
using test::peer_has_closed;
using test::SampleStation;

// A client that polls once a second of the daemon's clock, as Gpredict
// does, until `until` seconds of that clock from the start; it joins after
// `delay` seconds.  Joining, it may find every seat taken and be closed or
// refused before its first answer (a newcomer has no seat of its own yet):
// then it connects again, as Gpredict does, a few times at most.  From its
// first answer on it fails the test at the first poll not answered or the
// connection closed.
class Poller {
 public:
  Poller(int port, double warp, int delay, int until)
      : thread_([this, port, warp, delay, until] { run(port, warp, delay, until); }) {}
  ~Poller() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits until the first answer came (or the poller gave up).
  void wait_until_seated() const {
    while (!seated_ && !failed_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int polls() const { return polls_; }
  int connects() const { return connects_; }
  bool failed() const { return failed_; }
  std::string what() const { return what_; }

 private:
  static constexpr int kConnects = 5;
  void run(int port, double warp, int delay, int until) {
    const auto tick =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / warp));
    std::this_thread::sleep_for(tick * delay);
    std::unique_ptr<test::TcpClient> c;
    while (!seated_) {
      if (++connects_ > kConnects) {
        fail("no answer in " + std::to_string(kConnects) + " connections");
        return;
      }
      c = std::make_unique<test::TcpClient>(port);
      seated_ = c->connected() && c->ask("p\n", 2) == "0.00\n0.00\n";
    }
    polls_ = 1;
    auto next = Clock::now() + tick;
    std::this_thread::sleep_until(next);
    for (int i = 1; i < until - delay; ++i) {
      const std::string answer = c->ask("p\n", 2);
      if (answer != "0.00\n0.00\n") {
        fail("poll " + std::to_string(i) + " answered \"" + answer + "\"");
        return;
      }
      ++polls_;
      next += tick;
      std::this_thread::sleep_until(next);
    }
  }
  void fail(const std::string& what) {
    what_ = what;
    failed_ = true;
  }
  std::atomic<int> polls_{0};
  std::atomic<int> connects_{0};
  std::atomic<bool> seated_{false};
  std::atomic<bool> failed_{false};
  std::string what_;
  std::thread thread_;
};

struct Attack {
  const char* name;
  double warp;   // the daemon's clock against real time
  rlim_t limit;  // the descriptor limit of the daemon, and the attacker's connections
  int seconds;   // how long it lasts, in seconds of the daemon's clock
};

// The real-time attacks' length: HRI_LOCKOUT_SECONDS, else 15 s (beyond the
// 10 s a client answered lately is kept).
int real_time_seconds() {
  const char* given = std::getenv("HRI_LOCKOUT_SECONDS");
  const int s = given != nullptr ? std::atoi(given) : 0;
  return s >= 2 ? s : 15;
}

// Another local user holds as many connections as a login's descriptor
// limit allows (the daemon started with the same limit: its seats can all be
// taken), each sending an empty line every 50 ms of the daemon's clock, and
// reconnects whatever is closed or refused.  A client that was there first,
// and one that comes in the middle of it, are served to the end.
void empty_line_attack(const Attack& a) {
  SCOPED_TRACE(a.name);
  // The attacker is a thread of this process, beside the pollers: room for
  // its connections and theirs, whatever soft limit the test was given.
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  const rlim_t wanted = a.limit + 64;
  if (own.rlim_cur < wanted && own.rlim_max >= wanted) {
    own.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &own);
  }
  ::getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_cur < wanted) GTEST_SKIP() << "no room here for " << wanted << " descriptors";
  SampleStation station;
  test::DaemonProcess d(launch_for(station, "timewarp=" + std::to_string(a.warp), a.limit));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  Poller first(port, a.warp, 0, a.seconds);
  first.wait_until_seated();  // it has its connection when the attack begins
  std::atomic<bool> done{false};
  std::atomic<long> reconnects{0};
  std::thread attacker([&] {
    // Each connection says its empty line at once: then none of them is one
    // that "never sent anything".
    auto connect_and_speak = [&] {
      UniqueFd fd = connect_to(port);
      if (fd) ::send(fd.get(), "\n", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      return fd;
    };
    std::vector<UniqueFd> held;
    while (held.size() < a.limit) held.push_back(connect_and_speak());
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(0.05 / a.warp));
    auto next = Clock::now();
    while (!done) {
      for (UniqueFd& fd : held) {
        if (!fd || peer_has_closed(fd.get()) ||
            ::send(fd.get(), "\n", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
          fd = connect_and_speak();
          ++reconnects;
        }
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  });
  Poller second(port, a.warp, a.seconds / 2, a.seconds);
  first.join();
  second.join();
  done = true;
  attacker.join();
  EXPECT_FALSE(first.failed()) << first.what() << "\n" << d.log(true).substr(0, 4000);
  EXPECT_FALSE(second.failed()) << second.what() << "\n" << d.log(true).substr(0, 4000);
  EXPECT_EQ(first.polls(), a.seconds);
  EXPECT_EQ(second.polls(), a.seconds - a.seconds / 2);
  EXPECT_EQ(first.connects(), 1);
  std::printf(
      "%s: %d and %d polls answered, the second joining in %d connections, %ld reconnects by "
      "the attacker\n",
      a.name, first.polls(), second.polls(), second.connects(), reconnects.load());
  EXPECT_GT(reconnects, 0) << "the attacker never found the seats full";
  EXPECT_EQ(d.stop(), 0);
}

TEST(RotctldLockOut, EmptyLinesFromEverySeatKeepNobodyOut) {
  empty_line_attack({"a minute at ten times speed, 128 connections", 10, 128, 60});
}

TEST(RotctldLockOut, EmptyLinesFromALoginsWorthOfConnectionsInRealTime) {
  empty_line_attack({"real time, 1024 connections", 1, 1024, real_time_seconds()});
}

// Ten clients send commands as fast as they can and never read an answer;
// each is closed once its answers stay unread (the log says so) and comes
// back.  A client that polls is served to the end.
void flood_attack(const Attack& a) {
  SCOPED_TRACE(a.name);
  SampleStation station;
  test::DaemonProcess d(launch_for(station, "timewarp=" + std::to_string(a.warp), a.limit));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  Poller poller(port, a.warp, 0, a.seconds);
  poller.wait_until_seated();
  std::atomic<bool> done{false};
  std::vector<std::thread> flooders;
  const std::string burst = [] {
    std::string s;
    for (int i = 0; i < 512; ++i) s += "p\n";
    return s;
  }();
  for (int f = 0; f < 10; ++f) {
    flooders.emplace_back([&] {
      // A small receive buffer: the answers it never reads back up into the
      // daemon soon, however fast or slow the daemon's build is.
      auto connect_deaf = [&] { return connect_to(port, htonl(INADDR_LOOPBACK), 0, 4096); };
      UniqueFd fd = connect_deaf();
      while (!done) {
        pollfd p{fd.get(), POLLOUT, 0};
        if (!fd || ::poll(&p, 1, 10) < 0 || (p.revents & (POLLERR | POLLHUP))) {
          fd = connect_deaf();
          continue;
        }
        if ((p.revents & POLLOUT) &&
            ::send(fd.get(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN)
          fd = connect_deaf();
      }
    });
  }
  poller.join();
  done = true;
  for (std::thread& t : flooders) t.join();
  EXPECT_FALSE(poller.failed()) << poller.what() << "\n" << d.log(true).substr(0, 4000);
  EXPECT_EQ(poller.polls(), a.seconds);
  EXPECT_EQ(poller.connects(), 1);
  EXPECT_EQ(d.stop(), 0);
  const std::size_t closed_unread = count_of(d.log(), "does not read its answers");
  EXPECT_GE(closed_unread, 10u) << d.log();
  std::printf("%s: %d polls answered, %zu flooders closed for not reading\n", a.name,
              poller.polls(), closed_unread);
}

TEST(RotctldLockOut, ClientsThatFloodAndNeverReadKeepNobodyOut) {
  flood_attack({"a minute at ten times speed", 10, 0, 60});
}

TEST(RotctldLockOut, ClientsThatFloodAndNeverReadInRealTime) {
  flood_attack({"real time", 1, 0, real_time_seconds()});
}

}  // namespace
}  // namespace hri
