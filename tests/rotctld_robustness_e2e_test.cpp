// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld under pressure from outside: the real daemon on the simulated
// interface, spoken to by plain sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/records.h"
#include "support/daemon_process.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds for things that take milliseconds; a test only fails on them when
// the daemon never answers.
constexpr auto kPatience = 10s;

// A temporary directory with both station files.
class Station {
 public:
  Station() {
    hri::AzimuthConstants k;
    k.command_base = 10;
    k.command_top = 250;
    k.command_per_degree = 0.6;
    k.ccw_stop_direction = -180;
    k.cw_stop_direction = 180;
    k.guard_band = 5;
    hri::test::write_station_files(tmp_.path(), 1, k);
  }
  const fs::path& dir() const { return tmp_.path(); }

 private:
  const hri::test::TempDir tmp_{"hri_rotctld_robust"};
};

// The daemon on the station (HRI_SIM=timewarp=50), with the child's limit of
// open descriptors (0: unchanged).
class Daemon : public hri::test::DaemonProcess {
 public:
  explicit Daemon(const Station& station, rlim_t open_files = 0)
      : DaemonProcess(launch(station, open_files)) {}
  std::string log() { return DaemonProcess::log(true); }

 private:
  static hri::test::DaemonLaunch launch(const Station& station, rlim_t open_files) {
    hri::test::DaemonLaunch s;
    s.dir = station.dir();
    s.sim = "timewarp=50";
    s.open_files = open_files;
    return s;
  }
};

// What became of a client that asked for the position.
enum class Fate { kWaiting, kAnswered, kClosed };

// Sends "p" on every connection and waits, with one deadline for all, until
// each is either answered (two lines) or closed by the daemon.
std::vector<Fate> ask_position(const std::vector<int>& fds) {
  std::vector<Fate> fate(fds.size(), Fate::kWaiting);
  std::vector<std::string> got(fds.size());
  for (int fd : fds) ::send(fd, "p\n", 2, MSG_NOSIGNAL);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::count(fate.begin(), fate.end(), Fate::kWaiting) > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> p;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fate[i] != Fate::kWaiting) continue;
      p.push_back({fds[i], POLLIN, 0});
      which.push_back(i);
    }
    if (::poll(p.data(), p.size(), 100) <= 0) continue;
    for (std::size_t j = 0; j < p.size(); ++j) {
      if (p[j].revents == 0) continue;
      const std::size_t i = which[j];
      char buf[256];
      const ssize_t n = ::recv(fds[i], buf, sizeof buf, 0);
      if (n <= 0) {
        fate[i] = Fate::kClosed;
        continue;
      }
      got[i].append(buf, static_cast<std::size_t>(n));
      if (std::count(got[i].begin(), got[i].end(), '\n') >= 2) fate[i] = Fate::kAnswered;
    }
  }
  return fate;
}

// With the process out of descriptors, a connection it can't take is closed
// at once (not left waiting in the queue with the daemon spinning on it),
// and once clients leave the daemon serves again.
TEST(RotctldRobustness, OutOfDescriptorsRefusesConnectionsCleanlyAndServesOn) {
  Station station;
  Daemon daemon(station, 14);
  const int port = daemon.port();
  ASSERT_NE(port, 0) << daemon.log();

  std::vector<std::unique_ptr<hri::test::TcpClient>> clients;
  std::vector<int> fds;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<hri::test::TcpClient>(port));
    ASSERT_TRUE(clients.back()->connected());
    fds.push_back(clients.back()->fd());
  }
  const std::vector<Fate> fate = ask_position(fds);
  const auto answered = std::count(fate.begin(), fate.end(), Fate::kAnswered);
  const auto closed = std::count(fate.begin(), fate.end(), Fate::kClosed);
  EXPECT_GE(answered, 1) << daemon.log();
  EXPECT_GE(closed, 1) << "the descriptor limit was never reached";
  EXPECT_EQ(answered + closed, 20) << "connections left waiting unanswered";
  clients.clear();

  // Served again once the others have gone.
  ::usleep(200000);
  const hri::test::TcpClient again(port);
  ASSERT_TRUE(again.connected());
  EXPECT_EQ(ask_position({again.fd()}), std::vector<Fate>{Fate::kAnswered});

  EXPECT_EQ(daemon.stop(), 0);
  // One log line per connection, not one per turn of the poll loop.
  const std::string log = daemon.log();
  EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 200) << log.substr(0, 2000);
}

// Reads until `size` bytes have come (or the daemon closes, or patience ends).
std::string read_bytes(int fd, std::size_t size) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, size - got.size()), 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// The 1 KB limit counts the command, not its line end: "\r\n" and "\n"
// lines of the same command are taken alike, however the bytes arrive.
TEST(RotctldRobustness, LineLimitCountsTheCommandNotItsLineEnd) {
  Station station;
  Daemon daemon(station);
  const int port = daemon.port();
  ASSERT_NE(port, 0) << daemon.log();
  const hri::test::TcpClient client(port);
  ASSERT_TRUE(client.connected());
  const int fd = client.fd();

  const std::string answer = "0.00\n0.00\n", refused = "RPRT -1\n";
  const std::string at_limit = "p" + std::string(1023, ' ');
  const std::string beyond = at_limit + " ";
  struct Case {
    const char* name;
    std::vector<std::string> sends;
    std::string expected;
  };
  const Case cases[] = {
      {"1024 bytes, \\n", {at_limit + "\n"}, answer},
      {"1024 bytes, \\r\\n", {at_limit + "\r\n"}, answer},
      {"1024 bytes, \\r and \\n apart", {at_limit + "\r", "\n"}, answer},
      {"1024 bytes, then \\r\\n apart", {at_limit, "\r", "\n"}, answer},
      {"1025 bytes, \\n", {beyond + "\n"}, refused},
      {"1025 bytes, \\r\\n", {beyond + "\r\n"}, refused},
      {"1024 bytes and a stray \\r, \\r\\n", {at_limit + "\r\r\n"}, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& part : c.sends) {
      ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(part.size()));
      ::usleep(20000);
    }
    EXPECT_EQ(read_bytes(fd, c.expected.size()), c.expected);
  }
  EXPECT_EQ(daemon.stop(), 0);
}

// Started with standard error closed (a careless init script, a shell's
// 2>&-): the first file the daemon opens must not take its place, or the log
// would be written into it (here: into the port trace).
TEST(RotctldRobustness, ClosedStandardErrorTakesNoFileForTheLog) {
  Station station;
  const fs::path trace = station.dir() / "trace.txt";
  const int port = hri::test::free_loopback_port();
  hri::test::DaemonLaunch launch;
  launch.default_args = false;
  launch.args = {"-t", std::to_string(port), "--dir", station.dir().string()};
  launch.trace = trace;
  launch.in_child = [] { ::close(2); };
  hri::test::DaemonProcess d(launch);
  // Serving once a connection is taken; every start-up line has been logged.
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (answer.empty() && std::chrono::steady_clock::now() < deadline) {
    hri::test::TcpClient c(port);
    if (c.connected()) answer = c.ask("p\n", 2);
    if (answer.empty()) ::usleep(20000);
  }
  EXPECT_EQ(answer, "0.00\n0.00\n");
  EXPECT_EQ(d.stop(), 0);
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" out 0x37a "), std::string::npos) << "no trace written";
  EXPECT_EQ(text.str().find("hri-rotctld:"), std::string::npos) << text.str();
}

}  // namespace
