// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's guards, end to end on the simulated interface: the address
// held from the start but nobody served before the interface has answered,
// a stalled log, a client's junk (cut, escaped, folded in the log), nothing
// after q on its line, and root given up before any file is opened.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "rotctld/log.h"
#include "support/daemon_process.h"
#include "support/files.h"
#include "support/rotctld_station.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using test::launch_for;
using test::SampleStation;

// The address is taken at start, before the detection sweep: while the
// daemon waits for the interface, a connection waits unanswered in its
// queue, a second daemon on the same address ends at once (before it drives
// any port), and nobody else can listen there.
TEST(RotctldGuards, TheAddressIsHeldButNobodyServedBeforeTheInterfaceAnswers) {
  SampleStation station;
  test::DaemonLaunch launch = launch_for(station);
  launch.sim = "timewarp=100,auto=0";
  launch.default_args = false;
  const int port = test::free_loopback_port();
  launch.args = {"-t", std::to_string(port), "--dir", station.dir.str()};
  test::DaemonProcess d(launch);
  ASSERT_TRUE(d.wait_for_log("detection sweep 1: no answer")) << d.log();
  EXPECT_NE(d.log().find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << d.log();

  test::TcpClient c(port);
  ASSERT_TRUE(c.connected());
  c.send("p\n");
  pollfd p{c.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 300), 0) << "answered before the interface answered";

  test::DaemonProcess second(launch);
  EXPECT_EQ(second.wait_exit(), 1) << second.log();
  EXPECT_NE(second.log().find("cannot listen on 127.0.0.1 port " + std::to_string(port) +
                              ": Address already in use"),
            std::string::npos)
      << second.log();
  EXPECT_EQ(second.log().find("waiting for the automatic azimuth control"), std::string::npos)
      << second.log();

  const int impostor = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(impostor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::bind(impostor, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(impostor);

  EXPECT_EQ(d.log(true).find("client 1 connected"), std::string::npos) << d.log();
  EXPECT_EQ(d.stop(), 0) << d.log();
}

// The log's reader stalls (a pipe nobody reads): every client is still
// served, and once the log is read again it says how many lines it did not
// write (lost while the reader stalled, or held back by the budget of all
// clients' lines).
TEST(RotctldGuards, StalledLogNeverHoldsUpServing) {
  SampleStation station;
  test::DaemonLaunch launch = launch_for(station);
  launch.log_pipe_bytes = 4096;
  test::DaemonProcess d(launch);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  // Each connection logs two lines: far more than the pipe and the log's
  // own bound hold.
  for (int i = 0; i < 1500; ++i) {
    test::TcpClient c(port);
    ASSERT_EQ(c.ask("p\n", 2), "0.00\n0.00\n") << "client " << i;
  }
  EXPECT_EQ(d.stop(), 0);
  const std::string& log = d.log(true);
  EXPECT_TRUE(log.find("log lines lost") != std::string::npos ||
              log.find("client lines not logged") != std::string::npos)
      << log.substr(0, 500);
}

// A line that is not understood is logged as its first 60 characters, the
// rest cut ("..."), with a backslash and every byte outside printable ASCII
// written as \xNN: the log line can't be mistaken for another.
TEST(RotctldGuards, JunkIsLoggedCutAndEscaped) {
  SampleStation station;
  test::DaemonProcess d(launch_for(station));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  test::TcpClient c(port);
  const std::string junk = "x\\y\x01" + std::string(100, 'z') + "TAIL";
  EXPECT_EQ(c.ask(junk + "\n", 1), "RPRT -1\n");
  ASSERT_TRUE(d.wait_for_log("not understood")) << d.log();
  const std::string log = d.log();
  const std::string logged = log.substr(log.find("not understood: \"") + 17);
  // x, \x5c, y, \x01, then z up to the 60 characters kept.
  const std::string kept = "x\\x5cy\\x01" + std::string(60 - 10, 'z') + "...";
  EXPECT_EQ(logged.substr(0, logged.find('"')), kept) << log;
  EXPECT_EQ(log.find("TAIL"), std::string::npos) << log;
  EXPECT_EQ(d.stop(), 0);
}

// Nothing after q on its line runs: the connection closes with it.
TEST(RotctldGuards, NothingAfterQuitOnItsLineRuns) {
  SampleStation station;
  test::DaemonProcess d(launch_for(station));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  {
    test::TcpClient c(port);
    EXPECT_EQ(c.ask("P 10 0 q P 20 0\n", 1), "RPRT 0\n");
    EXPECT_TRUE(c.closed_by_peer());
  }
  test::TcpClient other(port);
  EXPECT_EQ(other.ask("p\n", 2), "10.00\n0.00\n");
  EXPECT_EQ(d.stop(), 0);
}

// 1 MB of junk from one client: each line is answered, the log folds them.
TEST(RotctldGuards, JunkFromOneClientIsFoldedInTheLog) {
  // Junk of one kind is folded into one count; junk of kinds taken in turn
  // (nothing consecutive to fold) is bounded by the client's share of the log.
  struct Row {
    const char* what;
    const char* pattern;  // printf pattern of one piece of junk, given its number
    std::size_t max_log;  // bytes of log at most for the whole megabyte
    const char* told;     // what the log says of the rest
  };
  const Row rows[] = {
      {"one kind", "junk%d\n", 2000, " more like the last (not understood)"},
      {"two kinds in turn", "junk%d\nP 1 1000\n", 6000, " more lines not logged"},
  };
  // The budget gives a client a line back every half simulated second, and
  // each line it gives may bring the two counts before it: where the
  // megabyte takes longer (an emulator), the log may hold that much more.
  constexpr double kTimewarp = 50;
  constexpr std::size_t kBytesPerLineGivenBack = 250;
  for (const Row& r : rows) {
    SampleStation station;
    test::DaemonLaunch launch = launch_for(station);
    launch.sim = "timewarp=50,speed=40";
    test::DaemonProcess d(launch);
    const int port = d.port();
    ASSERT_NE(port, 0) << d.log();
    const std::size_t before = d.log().size();
    const auto start = std::chrono::steady_clock::now();
    test::TcpClient c(port);
    std::string junk;
    char piece[64];
    for (int i = 0; junk.size() < 1024 * 1024; ++i) {
      std::snprintf(piece, sizeof piece, r.pattern, i);
      junk += piece;
    }
    const std::size_t lines = static_cast<std::size_t>(std::count(junk.begin(), junk.end(), '\n'));
    std::size_t sent = 0, answered = 0;
    while (answered < lines) {
      pollfd p{c.fd(), static_cast<short>(POLLIN | (sent < junk.size() ? POLLOUT : 0)), 0};
      ASSERT_GT(::poll(&p, 1, 20000), 0) << r.what << ": no answer after " << answered;
      if (p.revents & POLLOUT) {
        const ssize_t n = ::send(c.fd(), junk.data() + sent,
                                 std::min<std::size_t>(65536, junk.size() - sent), MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
      }
      if (p.revents & POLLIN) {
        char buf[65536];
        const ssize_t n = ::recv(c.fd(), buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << r.what << ": closed after " << answered << " answers";
        answered += static_cast<std::size_t>(std::count(buf, buf + n, '\n'));
      }
    }
    EXPECT_EQ(c.ask("p\n", 2), "0.00\n0.00\n");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.close();
    ASSERT_TRUE(d.wait_for_log(r.told, before)) << r.what << "\n" << d.log().substr(0, 3000);
    EXPECT_EQ(d.stop(), 0);
    const std::string log = d.log().substr(before);
    const auto given_back = static_cast<std::size_t>(
        seconds * kTimewarp * rotctld::DaemonLog::kClientLinesPerSecond + 1);
    EXPECT_LT(log.size(), r.max_log + given_back * kBytesPerLineGivenBack)
        << r.what << " in " << seconds << " s\n"
        << log.substr(0, 3000);
    if (std::string(r.what) == "one kind") {
      EXPECT_NE(log.find(std::to_string(lines - 1) + " more like the last"), std::string::npos)
          << log;
    }
  }
}

// Started as root by sudo, or set-user-ID root: the daemon gives root up
// before it opens any file, so a station file linked to a file only root
// may read is refused, and a readable station is served by the user.
TEST(RotctldGuards, RootGivenUpBeforeTheStationFilesAreOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the daemon as root";
  constexpr uid_t kNobody = 65534;
  test::TempDir bin_dir("rotctld_setuid");
  const fs::path setuid_exe = bin_dir / "hri-rotctld";
  fs::copy_file(HRI_BIN_DIR "/hri-rotctld", setuid_exe);
  ::chmod(bin_dir.path().c_str(), 0755);
  ::chmod(setuid_exe.c_str(), 04755);

  struct Case {
    const char* name;
    bool setuid;
  };
  for (const Case& how : {Case{"sudo", false}, Case{"set-user-ID", true}}) {
    SCOPED_TRACE(how.name);
    for (const bool secret : {true, false}) {
      SampleStation station;
      ::chmod(station.dir.path().c_str(), 0755);
      for (const char* f : {"ASEMTIED.DTA", "ROTAOPAR.DTA"})
        ::chmod((station.dir / f).c_str(), 0644);
      test::TempDir secret_dir("rotctld_secret");
      if (secret) {
        // A file of root's alone, 23 bytes, behind the setup file's name.
        const fs::path shadow = secret_dir / "shadow";
        std::ofstream(shadow) << "root:$6$secret:19000::\n";
        ::chmod(shadow.c_str(), 0600);
        ::chmod(secret_dir.path().c_str(), 0755);
        fs::remove(station.dir / "ASEMTIED.DTA");
        fs::create_symlink(shadow, station.dir / "ASEMTIED.DTA");
      }
      test::DaemonLaunch launch = launch_for(station);
      if (how.setuid) {
        launch.exe = setuid_exe.string();
        launch.in_child = [] {
          ::setgroups(0, nullptr);
          if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
              ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(126);
        };
      } else {
        launch.env = {{"SUDO_UID", "65534"}, {"SUDO_GID", "65534"}, {"SUDO_USER", "nobody"}};
      }
      test::DaemonProcess d(launch);
      if (secret) {
        const int code = d.wait_exit();
        if (how.setuid && code == 126) GTEST_SKIP() << "cannot become nobody here";
        EXPECT_EQ(code, 1) << d.log();
        EXPECT_NE(d.log().find("ASEMTIED.DTA: Permission denied"), std::string::npos) << d.log();
        EXPECT_EQ(d.log().find("lpt_number"), std::string::npos) << d.log();
        continue;
      }
      ASSERT_NE(d.port(), 0) << d.log();
      std::ifstream status("/proc/" + std::to_string(d.pid()) + "/status");
      std::string line, uid_line;
      while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0) uid_line = line;
      EXPECT_EQ(uid_line, "Uid:\t65534\t65534\t65534\t65534") << d.log();
      EXPECT_EQ(d.log().find("running as root"), std::string::npos) << d.log();
      EXPECT_EQ(d.stop(), 0) << d.log();
    }
  }
}

}  // namespace
}  // namespace hri
