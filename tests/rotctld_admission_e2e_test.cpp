// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's seats, end to end on the simulated interface: who gives way
// when every seat is taken, and that no local user can keep a client that
// polls out: not by holding as many connections as a login's descriptor
// limit allows and sending empty lines, not by flooding without reading.
// Each attack runs a minute of the daemon's clock sped up ten times, and
// again in real time: for HRI_LOCKOUT_SECONDS seconds (15 unless set; the
// proof of a full minute is HRI_LOCKOUT_SECONDS=60).
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "rotctld/server.h"
#include "support/daemon_process.h"
#include "support/files.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Station {
  test::TempDir dir{"rotctld_admission"};
  Station() { test::write_station_files(dir.path()); }
};

test::DaemonLaunch launch_for(const Station& s, const std::string& sim, rlim_t open_files) {
  test::DaemonLaunch launch;
  launch.dir = s.dir.path();
  launch.sim = sim;
  launch.open_files = open_files;
  return launch;
}

// The seats the daemon says it has ("serving Hamlib clients, up to N at once").
std::size_t seats(test::DaemonProcess& d) {
  const std::string& log = d.log(true);
  const std::size_t at = log.find("up to ");
  return at == std::string::npos ? 0 : std::strtoul(log.c_str() + at + 6, nullptr, 10);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// A non-blocking loopback connection (or one from a given local address).
// receive_buffer: the socket's receive buffer, set before it connects
// (0: the system's own, grown as it likes).
UniqueFd connect_to(int port, in_addr_t to = htonl(INADDR_LOOPBACK), in_addr_t from = 0,
                    int receive_buffer = 0) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (receive_buffer > 0)
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (from != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = from;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = to;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// True when the daemon has closed fd (what it sent before is read and dropped).
bool closed(int fd) {
  char b[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }
}

// ------------------------------------------------------------ seats

// The seats come from the hard descriptor limit, not from the soft one a
// login starts with: the daemon raises its own.
TEST(RotctldSeats, TheDescriptorLimitIsRaisedToTheHardLimit) {
  Station station;
  test::DaemonLaunch launch = launch_for(station, "timewarp=50", 0);
  launch.in_child = [] {
    const rlimit limit{64, 300};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  };
  test::DaemonProcess d(launch);
  ASSERT_NE(d.port(), 0) << d.log();
  const std::size_t n = seats(d);
  EXPECT_GT(n, 200u) << d.log();
  EXPECT_LT(n, static_cast<std::size_t>(300 - rotctld::kReservedDescriptors)) << d.log();
  std::vector<std::unique_ptr<test::TcpClient>> clients;
  for (int i = 0; i < 100; ++i) {  // beyond the soft limit it was started with
    clients.push_back(std::make_unique<test::TcpClient>(d.port()));
    ASSERT_EQ(clients.back()->ask("p\n", 2), "0.00\n0.00\n") << i << "\n" << d.log(true);
  }
  EXPECT_EQ(d.log(true).find("refused"), std::string::npos) << d.log();
  EXPECT_EQ(d.stop(), 0);
}

// Every seat taken by connections that never said a word: each new client
// is served, and they give way in the order they came.
TEST(RotctldSeats, SilentConnectionsGiveWayInTheOrderTheyCame) {
  Station station;
  test::DaemonProcess d(launch_for(station, "timewarp=50", 64));
  ASSERT_NE(d.port(), 0) << d.log();
  const std::size_t n = seats(d);
  ASSERT_GE(n, 8u) << d.log();
  std::vector<std::unique_ptr<test::TcpClient>> idle;
  for (std::size_t i = 0; i < n; ++i) {
    idle.push_back(std::make_unique<test::TcpClient>(d.port()));
    ASSERT_TRUE(d.wait_for_log("client " + std::to_string(i + 1) + " connected")) << d.log();
  }
  std::vector<std::unique_ptr<test::TcpClient>> fresh;
  for (std::size_t i = 0; i < 3; ++i) {
    fresh.push_back(std::make_unique<test::TcpClient>(d.port()));
    EXPECT_EQ(fresh.back()->ask("P 45 10\n+p\n", 5),
              "RPRT 0\nget_pos:\nAzimuth: 45.00\nElevation: 10.00\nRPRT 0\n")
        << "new client " << i;
    EXPECT_TRUE(idle[i]->closed_by_peer()) << "idle client " << i;
    EXPECT_TRUE(d.wait_for_log("client " + std::to_string(i + 1) + " (127.0.0.1")) << d.log();
  }
  EXPECT_EQ(idle[3]->ask("p\n", 2), "45.00\n10.00\n");  // the rest stay served
  EXPECT_EQ(count_of(d.log(true), "closed to make room"), 3u) << d.log();
  EXPECT_EQ(d.stop(), 0);
}

// Who gives way goes by silence, not by the time of connecting, and an empty
// line is no request: of clients that all asked once, the one whose last
// request is oldest goes, even though it came last and has sent empty lines
// since.
TEST(RotctldSeats, TheClientSilentLongestGivesWayAndAnEmptyLineIsNoRequest) {
  Station station;
  test::DaemonProcess d(launch_for(station, "timewarp=50", 64));
  ASSERT_NE(d.port(), 0) << d.log();
  const std::size_t n = seats(d);
  ASSERT_GE(n, 8u) << d.log();
  std::vector<std::unique_ptr<test::TcpClient>> c;
  for (std::size_t i = 0; i < n; ++i) c.push_back(std::make_unique<test::TcpClient>(d.port()));
  // The last to connect asks first; then the others, in order.
  ASSERT_EQ(c[n - 1]->ask("p\n", 2), "0.00\n0.00\n");
  for (std::size_t i = 0; i + 1 < n; ++i) ASSERT_EQ(c[i]->ask("p\n", 2), "0.00\n0.00\n") << i;
  std::this_thread::sleep_for(200ms);
  c[n - 1]->send("\n\n");
  std::this_thread::sleep_for(300ms);  // 25 s of the daemon's clock after the last request
  c[n - 1]->send("\n");
  test::TcpClient newcomer(d.port());
  EXPECT_EQ(newcomer.ask("p\n", 2), "0.00\n0.00\n");
  EXPECT_TRUE(c[n - 1]->closed_by_peer());
  EXPECT_TRUE(d.wait_for_log("client " + std::to_string(n) + " (127.0.0.1")) << d.log();
  EXPECT_EQ(c[0]->ask("p\n", 2), "0.00\n0.00\n");
  EXPECT_EQ(count_of(d.log(true), "closed to make room"), 1u) << d.log();
  EXPECT_EQ(d.stop(), 0);
}

// Within the grace nobody gives way: when every seat holds a client that
// asked a moment ago, a newcomer is refused, and the log says why, once
// for the burst.
TEST(RotctldSeats, NobodyAnsweredWithinTheGraceGivesWay) {
  Station station;
  test::DaemonProcess d(launch_for(station, "timewarp=1", 64));
  ASSERT_NE(d.port(), 0) << d.log();
  const std::size_t n = seats(d);
  std::vector<std::unique_ptr<test::TcpClient>> asking;
  for (std::size_t i = 0; i < n; ++i) {
    asking.push_back(std::make_unique<test::TcpClient>(d.port()));
    ASSERT_EQ(asking.back()->ask("p\n", 2), "0.00\n0.00\n") << i;
  }
  std::vector<std::unique_ptr<test::TcpClient>> more;
  for (int i = 0; i < 5; ++i) {
    more.push_back(std::make_unique<test::TcpClient>(d.port()));
    EXPECT_TRUE(more.back()->closed_by_peer()) << i;
  }
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(asking[i]->ask("p\n", 2), "0.00\n0.00\n") << i;
  EXPECT_EQ(d.stop(), 0);  // the whole log, written out
  const std::string& log = d.log();
  EXPECT_EQ(count_of(log, "refused: all " + std::to_string(n) +
                              " clients were answered within the last 10 s"),
            1u)
      << log;
  EXPECT_NE(log.find("connection from 127.0.0.1:"), std::string::npos) << log;  // and whom
  EXPECT_EQ(log.find("closed to make room"), std::string::npos) << log;
}

// A local IPv4 address that is not a loopback one, if the machine has one.
std::optional<in_addr_t> outside_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<in_addr_t> found;
  for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const in_addr_t a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(a) >> 24) != 127) found = a;
  }
  ::freeifaddrs(list);
  return found;
}

// Listening beyond loopback, one remote address gets 16 connections at
// once, however many seats are free; loopback clients are not counted.
TEST(RotctldSeats, OneRemoteAddressHasACapOfItsOwn) {
  const std::optional<in_addr_t> outside = outside_address();
  if (!outside) GTEST_SKIP() << "no IPv4 address beyond loopback on this machine";
  Station station;
  test::DaemonLaunch launch = launch_for(station, "timewarp=50", 0);
  launch.args = {"-T", "0.0.0.0"};
  test::DaemonProcess d(launch);
  const int port = d.port("listening on 0.0.0.0:");
  ASSERT_NE(port, 0) << d.log();
  std::vector<UniqueFd> remote;
  for (int i = 0; i < 16; ++i) {
    remote.push_back(connect_to(port, *outside, *outside));
    ASSERT_TRUE(remote.back()) << i;
  }
  ASSERT_TRUE(d.wait_for_log("client 16 connected")) << d.log();
  UniqueFd seventeenth = connect_to(port, *outside, *outside);
  ASSERT_TRUE(seventeenth);
  ASSERT_TRUE(d.wait_for_log("refused: 16 connections from that address already")) << d.log();
  pollfd p{seventeenth.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  EXPECT_TRUE(closed(seventeenth.get()));
  for (int i = 0; i < 20; ++i) {
    test::TcpClient local(port);
    EXPECT_EQ(local.ask("p\n", 2), "0.00\n0.00\n") << i;
  }
  remote.pop_back();  // one goes: its address may connect once more
  ASSERT_TRUE(d.wait_for_log("client 16 (")) << d.log();
  UniqueFd again = connect_to(port, *outside, *outside);
  ASSERT_TRUE(again);
  ASSERT_EQ(::send(again.get(), "p\n", 2, MSG_NOSIGNAL), 2);
  p = {again.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  char b[64];
  EXPECT_EQ(::recv(again.get(), b, sizeof b, 0), 10);  // "0.00\n0.00\n"
  EXPECT_EQ(d.stop(), 0);
}

// ------------------------------------------------------------ lock-out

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
  Station station;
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
        if (!fd || closed(fd.get()) || ::send(fd.get(), "\n", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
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
  Station station;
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
