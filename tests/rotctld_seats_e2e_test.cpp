// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's seats, end to end on the simulated interface: as many as
// the hard descriptor limit allows, who gives way when every seat is taken
// (the client silent longest, never one answered within the grace), and the
// cap of one remote address.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "rotctld/server.h"
#include "support/daemon_process.h"
#include "support/rotctld_station.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::connect_to;
using test::count_of;
using test::launch_for;
using test::peer_has_closed;
using test::SampleStation;

// The seats the daemon says it has ("serving Hamlib clients, up to N at once").
std::size_t seats(test::DaemonProcess& d) {
  const std::string& log = d.log(true);
  const std::size_t at = log.find("up to ");
  return at == std::string::npos ? 0 : std::strtoul(log.c_str() + at + 6, nullptr, 10);
}

// The seats come from the hard descriptor limit, not from the soft one a
// login starts with: the daemon raises its own.
TEST(RotctldSeats, TheDescriptorLimitIsRaisedToTheHardLimit) {
  SampleStation station;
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
  SampleStation station;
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
  SampleStation station;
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
  SampleStation station;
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
  SampleStation station;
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
  EXPECT_TRUE(peer_has_closed(seventeenth.get()));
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

}  // namespace
}  // namespace hri
