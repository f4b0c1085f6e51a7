// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld end to end: the real daemon on the simulated interface, spoken
// to by Hamlib's own rotctl and by plain sockets; what reached the direction
// card is read back from the port trace.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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
#include <thread>
#include <vector>

#include "config/records.h"
#include "support/daemon_process.h"
#include "support/rotctld_station.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::direction_strobes;
using test::kFastRotor;
using test::kSlowRotor;
using test::sent_value;
using test::station_constants;
using test::StationDir;
using test::trace_lines;
using Daemon = test::TracedDaemon;
using Client = test::TcpClient;

std::string find_rotctl() { return test::find_on_path("rotctl"); }

// rotctl -m 2 (Hamlib's network client) against the daemon, with commands.
test::ProgramResult rotctl(int port, const std::vector<std::string>& commands) {
  std::vector<std::string> args = {find_rotctl(), "-m", "2", "-r",
                                   "127.0.0.1:" + std::to_string(port)};
  args.insert(args.end(), commands.begin(), commands.end());
  return test::run_program(args);
}
using RotctlResult = test::ProgramResult;

#define REQUIRE_ROTCTL()                                                                \
  if (find_rotctl().empty())                                                            \
  GTEST_SKIP() << "Hamlib's rotctl is not installed (Debian package libhamlib-utils); " \
                  "the tests with Hamlib's own client need it"

// ------------------------------------------------------------ with rotctl

TEST(RotctldWithRotctl, SetPosThenGetPosLatchesTheControlNumber) {
  REQUIRE_ROTCTL();
  const AzimuthConstants k = station_constants();
  StationDir dir(k);
  Daemon d(dir, kFastRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();

  const RotctlResult r = rotctl(port, {"P", "90", "0", "p"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "90.00\n0.00\n");
  ASSERT_TRUE(d.wait_for_log("move to 90.00 degrees done")) << d.log();

  const std::vector<int> strobes = direction_strobes(dir.trace());
  ASSERT_FALSE(strobes.empty());
  EXPECT_EQ(strobes.back(), sent_value(k, 90));
  EXPECT_EQ(sent_value(k, 90), 155);
  EXPECT_NE(d.log().find("control number 155.0, sent 155 (0x9b)"), std::string::npos) << d.log();
  EXPECT_NE(d.log().find("client 1 connected from 127.0.0.1"), std::string::npos) << d.log();
  EXPECT_EQ(d.stop(), 0) << d.log();
}

TEST(RotctldWithRotctl, SecondSetPosDuringAMoveReplacesTheTarget) {
  REQUIRE_ROTCTL();
  const AzimuthConstants k = station_constants();
  StationDir dir(k);
  Daemon d(dir, kSlowRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();

  const RotctlResult r = rotctl(port, {"P", "90", "0", "P", "-45", "0", "p"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "-45.00\n0.00\n");
  EXPECT_TRUE(d.wait_for_log("replacing the move to 90.00")) << d.log();
  ASSERT_TRUE(d.wait_for_log("move to -45.00 degrees done")) << d.log();
  EXPECT_EQ(d.log().find("move to 90.00 degrees done"), std::string::npos) << d.log();

  const std::vector<int> strobes = direction_strobes(dir.trace());
  ASSERT_GE(strobes.size(), 2u);
  EXPECT_EQ(strobes[strobes.size() - 2], sent_value(k, 90));
  EXPECT_EQ(strobes.back(), sent_value(k, -45));
}

TEST(RotctldWithRotctl, StopSendsNothingFurther) {
  REQUIRE_ROTCTL();
  StationDir dir(station_constants());
  Daemon d(dir, kSlowRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();

  RotctlResult r = rotctl(port, {"P", "90", "0", "S"});
  EXPECT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(d.wait_for_log("is no longer watched")) << d.log();
  const std::size_t after_stop = trace_lines(dir.trace());
  // Several poll periods (400 ms of the daemon's clock, 40 ms here) pass.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(trace_lines(dir.trace()), after_stop);
  r = rotctl(port, {"p"});
  EXPECT_EQ(r.out, "90.00\n0.00\n");
}

TEST(RotctldWithRotctl, DumpCapsGivesTheTurningStopsAsHamlibWritesThem) {
  REQUIRE_ROTCTL();
  StationDir dir(station_constants(180, 170));  // stops 180 .. 170 + 360: -180 .. 170
  Daemon d(dir, kFastRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();

  const RotctlResult r = rotctl(port, {"dump_caps"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Min Azimuth:\t\t-180.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Max Azimuth:\t\t170.00"), std::string::npos) << r.out;

  Client c(port);
  c.send("\\dump_caps\n");
  const std::string caps = c.read_until("RPRT 0\n");
  EXPECT_NE(caps.find("Min Azimuth:\t\t-180.00\nMax Azimuth:\t\t170.00\n"), std::string::npos)
      << caps;
  // rotctl keeps to the reported range itself; the daemon takes compass bearings too.
  EXPECT_EQ(c.ask("P 90 0\n", 1), "RPRT 0\n");
  EXPECT_EQ(c.ask("P 200 0\n", 1), "RPRT 0\n");  // -160 of the range told
  EXPECT_EQ(c.ask("p\n", 2), "-160.00\n0.00\n");
  EXPECT_EQ(rotctl(port, {"P", "90", "0", "p"}).out, "90.00\n0.00\n");
  EXPECT_EQ(c.ask("P 175 0\n", 1), "RPRT -1\n");  // between the stops
}

// ------------------------------------------------------------ plain sockets

TEST(RotctldServing, MalformedAndOverlongLinesAreAnsweredAndServingGoesOn) {
  StationDir dir(station_constants());
  Daemon d(dir, kFastRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  Client c(port);
  ASSERT_TRUE(c.connected());

  for (const char* bad : {"P abc 0\n", "P 90\n", "P 500 0\n", "x\n", "\\foo bar\n", "P nan 0\n",
                          "\x01\xff\x7f\n", "P 90 91\n", "P 90 -1\n"}) {
    EXPECT_EQ(c.ask(bad, 1), "RPRT -1\n") << bad;
  }
  // Several commands on a line run in turn; "2" is no command and ends the line.
  EXPECT_EQ(c.ask("p 2 p\n", 3), "0.00\n0.00\nRPRT -1\n");
  EXPECT_EQ(c.ask("+P 500 0\n", 2), "set_pos: 500 0\nRPRT -1\n");

  // 3000 bytes without a line end, then more of the same line: one RPRT -1.
  c.send(std::string(3000, 'x'));
  c.send(std::string(3000, 'y') + "\n");
  EXPECT_EQ(c.read_lines(1), "RPRT -1\n");
  EXPECT_EQ(c.ask("p\n", 2), "0.00\n0.00\n");
  EXPECT_TRUE(d.wait_for_log("line longer than 1024 bytes dropped")) << d.log();

  // A line of exactly 1024 bytes is still a command; one more byte is too long.
  EXPECT_EQ(c.ask("P " + std::string(1018, '0') + "90 0\n", 1), "RPRT 0\n");
  EXPECT_EQ(c.ask("P " + std::string(1019, '0') + "90 0\n", 1), "RPRT -1\n");
  EXPECT_TRUE(d.wait_for_log("line longer than 1024 bytes dropped",
                             d.log().find("line longer than 1024 bytes dropped") + 1))
      << d.log();
  EXPECT_EQ(c.ask("+\\set_pos 10 20\n+\\get_pos\n", 5),
            "set_pos: 10 20\nRPRT 0\nget_pos:\nAzimuth: 10.00\nElevation: 20.00\n");
  EXPECT_EQ(c.read_lines(1), "RPRT 0\n");
  EXPECT_EQ(c.ask("_\n", 1).rfind("Ham Rotor Interface on LPT1", 0), 0u);
  c.send("q\n");
  EXPECT_TRUE(c.closed_by_peer());
  EXPECT_TRUE(d.running());
}

TEST(RotctldServing, ClientGoneDuringAMoveLeavesTheMoveWatched) {
  StationDir dir(station_constants());
  Daemon d(dir, kSlowRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  {
    Client c(port);
    c.send("P 90 0\n");  // and gone before reading the answer
  }
  ASSERT_TRUE(d.wait_for_log("disconnected")) << d.log();
  Client other(port);
  EXPECT_EQ(other.ask("p\n", 2), "90.00\n0.00\n");
  EXPECT_TRUE(d.wait_for_log("move to 90.00 degrees done")) << d.log();
}

// \get_status the Hamlib way: MOVING MOVING_AZ from the move until control
// ready says it is done (asked on the move's own line, before any poll),
// then no flags; a stop ends the watch at once.
TEST(RotctldServing, StatusIsMovingUntilControlReadyThenIdle) {
  StationDir dir(station_constants());
  Daemon d(dir, kSlowRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  Client c(port);
  EXPECT_EQ(c.ask("s\n", 1), "\n");
  EXPECT_EQ(c.ask("P 90 0 s +s\n", 5),
            "RPRT 0\nMOVING MOVING_AZ \nget_status:\nStatus flags: MOVING MOVING_AZ \nRPRT 0\n");
  std::string status = "MOVING MOVING_AZ \n";
  for (int i = 0; i < 2000 && status != "\n"; ++i) {
    status = c.ask("s\n", 1);
    if (status != "\n") ::usleep(10000);
  }
  EXPECT_EQ(status, "\n");
  EXPECT_TRUE(d.wait_for_log("move to 90.00 degrees done: control ready")) << d.log();
  EXPECT_EQ(c.ask("P -90 0 s S s\n", 4), "RPRT 0\nMOVING MOVING_AZ \nRPRT 0\n\n");
}

// As many clients as the descriptor limit has seats for are served; for one
// more, the one silent longest (client 1, whose last line came first) gives
// way once the grace of the others is over.
TEST(RotctldServing, EverySeatServedAndTheLongestSilentGivesWayBeyondThem) {
  StationDir dir(station_constants());
  test::DaemonLaunch launch;
  launch.dir = dir.path;
  launch.sim = kFastRotor;
  launch.open_files = 80;
  test::DaemonProcess d(launch);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  const std::size_t at = d.log().find("up to ");
  ASSERT_NE(at, std::string::npos) << d.log();
  const int seats = std::atoi(d.log().c_str() + at + 6);
  ASSERT_GE(seats, 40) << d.log();

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 20; ++i) clients.push_back(std::make_unique<Client>(port));
  for (int i = 0; i < 20; ++i) clients[i]->send("P " + std::to_string(i * 5) + " 0\n");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(clients[i]->read_lines(1), "RPRT 0\n") << i;
  EXPECT_EQ(clients[7]->ask("P 33 0\n", 1), "RPRT 0\n");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(clients[i]->ask("p\n", 2), "33.00\n0.00\n") << i;

  for (int i = 20; i < seats; ++i) clients.push_back(std::make_unique<Client>(port));
  for (int i = 20; i < seats; ++i) EXPECT_EQ(clients[i]->ask("p\n", 2), "33.00\n0.00\n") << i;
  std::this_thread::sleep_for(400ms);  // 20 s of the daemon's clock: beyond the grace
  Client extra(port);
  EXPECT_EQ(extra.ask("p\n", 2), "33.00\n0.00\n");
  EXPECT_TRUE(clients[0]->closed_by_peer());
  EXPECT_TRUE(d.wait_for_log("client 1 (127.0.0.1")) << d.log();
  EXPECT_TRUE(d.wait_for_log("closed to make room for a new connection (" + std::to_string(seats) +
                             " at most)"))
      << d.log();

  clients.resize(10);  // the rest leave
  ASSERT_TRUE(d.wait_for_log("client " + std::to_string(seats) + " (")) << d.log();
  Client later(port);
  EXPECT_EQ(later.ask("p\n", 2), "33.00\n0.00\n");
  EXPECT_EQ(clients[1]->ask("p\n", 2), "33.00\n0.00\n");
}

// 600 short commands in one send, whose answers (dump_caps) are far more
// than the daemon holds for a client: all are answered, in order, to a
// client that reads all the time.  One that never reads is closed, and the
// log says so.
TEST(RotctldServing, PipelinedCommandsAllAnsweredAndAClientThatNeverReadsClosed) {
  StationDir dir(station_constants());
  Daemon d(dir, kFastRotor);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  Client probe(port);
  probe.send("1\np\n");
  const std::string caps = probe.read_until("0.00\n0.00\n");
  ASSERT_GT(caps.size(), 200u) << d.log(true);
  const std::string one_caps = caps.substr(0, caps.size() - 10);

  Client reader(port);
  std::string commands;
  for (int i = 0; i < 600; ++i) commands += "1\n";
  reader.send(commands + "p\n");
  const std::string answers = reader.read_until("0.00\n0.00\n");
  ASSERT_EQ(answers.size(), 600 * one_caps.size() + 10) << d.log();
  for (int i = 0; i < 600; ++i)
    ASSERT_EQ(answers.substr(i * one_caps.size(), one_caps.size()), one_caps) << i;
  EXPECT_EQ(d.log(true).find("does not read"), std::string::npos) << d.log();

  Client deaf(port);
  const int small = 4096;
  ::setsockopt(deaf.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "1\n";
  for (int i = 0; i < 50 && d.log(true).find("does not read") == std::string::npos; ++i) {
    ::send(deaf.fd(), flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(d.wait_for_log("client 3 (127.0.0.1")) << d.log();
  EXPECT_TRUE(d.wait_for_log("does not read its answers")) << d.log();
  EXPECT_EQ(reader.ask("p\n", 2), "0.00\n0.00\n");
}

// The turning stops decide where an asked azimuth goes, and where the rotor
// is said to be before any move: the nearest end of the range told.
TEST(RotctldServing, StopsDecideTheDirectionAndThePositionBeforeAnyMove) {
  struct Case {
    double ccw, cw;
    const char* first_p;  // before any move
    const char* set;      // then this
    const char* then_p;
    double direction;  // given to the control number
  };
  const Case cases[] = {
      {0, 360, "0.00\n0.00\n", "P -180 0\n", "180.00\n0.00\n", 180},
      {90, 270, "90.00\n0.00\n", "P 100 0\n", "100.00\n0.00\n", 100},
      {-180, 180, "0.00\n0.00\n", "P 270 0\n", "-90.00\n0.00\n", -90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ccw) + ".." + std::to_string(c.cw));
    const AzimuthConstants k = station_constants(c.ccw, c.cw);
    StationDir dir(k);
    Daemon d(dir, kFastRotor);
    const int port = d.port();
    ASSERT_NE(port, 0) << d.log();
    Client client(port);
    EXPECT_EQ(client.ask("p\n", 2), c.first_p);
    EXPECT_EQ(client.ask(c.set, 1), "RPRT 0\n");
    EXPECT_EQ(client.ask("p\n", 2), c.then_p);
    EXPECT_EQ(d.stop(), 0);
    const std::vector<int> strobes = direction_strobes(dir.trace());
    ASSERT_FALSE(strobes.empty());
    EXPECT_EQ(strobes.back(), sent_value(k, c.direction));
  }
}

// The address told in the log, and no warning for a loopback address
// however it is written.
TEST(RotctldServing, LoopbackAddressesInEveryFormAreNoWarning) {
  struct Case {
    const char* address;
    const char* listening;  // the log's "listening on" address, before the port
    bool warns;
  };
  const Case cases[] = {
      {"127.0.0.2", "127.0.0.2:", false},
      {"::1", "[::1]:", false},
      {"::ffff:127.0.0.1", "[::ffff:127.0.0.1]:", false},
      {"0.0.0.0", "0.0.0.0:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    StationDir dir(station_constants());
    Daemon d(dir, kFastRotor, {"-T", c.address});
    const int port = d.port(std::string("listening on ") + c.listening);
    if (port == 0 && d.log().find("cannot listen") != std::string::npos)
      GTEST_SKIP() << c.address << " can't be had here: " << d.log();
    ASSERT_NE(port, 0) << d.log();
    EXPECT_EQ(d.log().find("is not a loopback address") != std::string::npos, c.warns) << d.log();
    EXPECT_EQ(d.stop(), 0);
  }
}

TEST(RotctldServing, NoControlPresentAnswersIoErrorAndSendsNothing) {
  StationDir dir(station_constants(), 2);
  Daemon d(dir, std::string(kFastRotor) + ",present=0");
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  const std::size_t after_detection = direction_strobes(dir.trace(), 0x278).size();
  Client c(port);
  EXPECT_EQ(c.ask("P 90 0\n", 1), "RPRT -6\n");
  EXPECT_EQ(c.ask("+P 90 0\n", 2), "set_pos: 90 0\nRPRT -6\n");
  EXPECT_EQ(direction_strobes(dir.trace(), 0x278).size(), after_detection);
  EXPECT_TRUE(d.wait_for_log("control present reads 0")) << d.log();
  EXPECT_EQ(c.ask("p\n", 2), "0.00\n0.00\n");  // still serving
}

}  // namespace
}  // namespace hri
