// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's start and end, end to end on the simulated interface: the
// detection wait before any client is served, a station file missing or an
// option unknown, and the stop signals (SIGTERM, SIGINT, SIGHUP) ending it
// cleanly with its last log line, however many more of them come.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/daemon_process.h"
#include "support/rotctld_station.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kFastRotor;
using test::kSlowRotor;
using test::station_constants;
using test::StationDir;
using Client = test::TcpClient;
using Daemon = test::TracedDaemon;

TEST(RotctldStop, StopSignalClosesClientsAndEndsCleanly) {
  StationDir dir(station_constants());
  Daemon d(dir, kSlowRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  Client a(port), b(port);
  EXPECT_EQ(a.ask("P 90 0\n", 1), "RPRT 0\n");  // a move is being watched
  EXPECT_EQ(b.ask("p\n", 2), "90.00\n0.00\n");
  EXPECT_EQ(d.stop(), 0) << d.log();
  EXPECT_TRUE(a.closed_by_peer());
  EXPECT_TRUE(b.closed_by_peer());
  EXPECT_NE(d.log().find("stopping on SIGTERM"), std::string::npos) << d.log();
  EXPECT_NE(d.log().find("client 1 (127.0.0.1"), std::string::npos) << d.log();
  EXPECT_TRUE(d.log().ends_with("hri-rotctld: stopped\n")) << d.log();
}

// timeout(1) and a service manager stopping the whole group send the stop
// signal twice.  The second comes while the daemon ends, its last log lines
// still waiting for a reader (here a full pipe, read again only later): it
// ends the daemon no sooner, and no line is lost.
TEST(RotctldStop, SecondStopSignalWhileEndingLosesNoLogLine) {
  StationDir dir(station_constants());
  test::DaemonLaunch launch;
  launch.dir = dir.path;
  launch.sim = kFastRotor;
  launch.log_pipe_bytes = 4096;
  test::DaemonProcess d(launch);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  // Two log lines a connection, unread: the pipe fills, the log holds the rest.
  for (int i = 0; i < 100; ++i) {
    Client c(port);
    ASSERT_EQ(c.ask("p\n", 2), "0.00\n0.00\n") << "client " << i;
  }
  ASSERT_EQ(::kill(d.pid(), SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(d.pid(), SIGTERM);  // it may have ended already: no harm
  EXPECT_EQ(d.wait_exit(), 0) << d.log();
  EXPECT_NE(d.log().find("stopping on SIGTERM"), std::string::npos);
  EXPECT_EQ(d.log().find("lost"), std::string::npos);
  EXPECT_TRUE(d.log().ends_with("hri-rotctld: stopped\n")) << d.log().substr(d.log().size() - 300);
}

// SIGHUP ends the daemon as SIGTERM does, with its last line.  Stop
// signals that keep coming once the orderly end has begun (a held Ctrl-C,
// a group kill) never cut it short: it ends with 0.
TEST(RotctldStop, HangUpStopsCleanlyAndMoreStopSignalsWhileEndingChangeNothing) {
  for (const int first : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(first);
    StationDir dir(station_constants());
    Daemon d(dir, kFastRotor);
    const int port = d.port();
    ASSERT_NE(port, 0) << d.log();
    Client c(port);
    ASSERT_EQ(c.ask("p\n", 2), "0.00\n0.00\n");
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, d.pid(), 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_EQ(::syscall(SYS_pidfd_send_signal, pidfd, first, nullptr, 0), 0);
    // The storm begins once the first signal has been taken: a SIGINT sent
    // while it is still pending would be taken first (the lower number).
    ASSERT_TRUE(d.wait_for_log("stopping on")) << d.log();
    // SIGINT after SIGINT until the process is gone (the pidfd names it even
    // once it has been waited for).
    std::thread storm([pidfd] {
      while (::syscall(SYS_pidfd_send_signal, pidfd, SIGINT, nullptr, 0) == 0)
        std::this_thread::sleep_for(100us);
    });
    EXPECT_EQ(d.wait_exit(), 0) << d.log();
    storm.join();
    ::close(pidfd);
    EXPECT_NE(d.log().find(first == SIGHUP ? "stopping on SIGHUP" : "stopping on SIGTERM"),
              std::string::npos)
        << d.log();
    EXPECT_TRUE(d.log().ends_with("hri-rotctld: stopped\n")) << d.log();
  }
}

// ------------------------------------------------------------ start-up

TEST(RotctldStartup, WaitsForTheAutomaticControlAndStopsOnSignal) {
  struct Case {
    const char* sim;
    const char* log;
  };
  const Case cases[] = {
      {"timewarp=100,inhibit=1", "sweep inhibit is on"},
      {"timewarp=100,auto=0", "detection sweep 2: no answer"},
  };
  for (const Case& c : cases) {
    StationDir dir(station_constants());
    Daemon d(dir, c.sim);
    EXPECT_TRUE(d.wait_for_log(c.log)) << c.sim << "\n" << d.log();
    EXPECT_EQ(d.log().find("serving"), std::string::npos) << d.log();
    EXPECT_EQ(d.stop(), 0) << c.sim << "\n" << d.log();
  }
}

// While sweep inhibit reads 1 the daemon looks again only after a pause: the
// status reads in its trace lie the pause apart on its own clock, instead of
// following each other as fast as the port answers.
TEST(RotctldStartup, SweepInhibitIsReadAgainOnlyAfterAPause) {
  StationDir dir(station_constants());
  test::DaemonLaunch launch;
  launch.dir = dir.path;
  launch.sim = "timewarp=100,inhibit=1";
  launch.trace = dir.path / "trace.txt";
  test::DaemonProcess d(launch);
  ASSERT_TRUE(d.wait_for_log("sweep inhibit is on")) << d.log();
  std::vector<double> reads;
  while (reads.size() < 4) {
    reads.clear();
    std::ifstream in(launch.trace);
    std::string line;
    while (std::getline(in, line))
      if (line.find(" in 0x379 ") != std::string::npos) reads.push_back(std::stod(line));
    if (!d.running()) break;
  }
  EXPECT_EQ(d.stop(), 0) << d.log();
  ASSERT_GE(reads.size(), 4u);
  for (std::size_t i = 1; i < reads.size(); ++i)
    EXPECT_GE(reads[i] - reads[i - 1], 0.39) << "status read " << i;
}

TEST(RotctldStartup, MissingStationFileOrBadOptionEndsWithAMessage) {
  StationDir dir(station_constants());
  fs::remove(dir.path / "ROTAOPAR.DTA");
  {
    Daemon d(dir, kFastRotor);
    EXPECT_EQ(d.wait_exit(), 1);
    EXPECT_NE(d.log().find("ROTAOPAR.DTA not found in"), std::string::npos) << d.log();
  }
  {
    Daemon d(dir, kFastRotor, {"--bogus"});
    EXPECT_EQ(d.wait_exit(), 2);
    EXPECT_NE(d.log().find("unknown option '--bogus'"), std::string::npos) << d.log();
  }
}

}  // namespace
}  // namespace hri
