// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld as real clients use it, end to end on the simulated interface:
// Gpredict's and cqrlog's wire behaviour (from their public source) as
// tables, and Hamlib's rotctl -m 2 in a comma locale and in C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/daemon_process.h"
#include "support/locales.h"
#include "support/rotctld_station.h"

namespace hri {
namespace {

using test::launch_for;
using test::SampleStation;

double number_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// ------------------------------------------------------------ Gpredict

// Gpredict (gtk-rot-ctrl): every cycle it reads the position with "p",
// expecting both lines in one recv, and sends "P az el" (printf "%.2f" in
// the user's locale: a decimal comma in Finnish) whenever the read azimuth
// or elevation differs from its target by more than its threshold.
TEST(RotctldGpredict, CommaDecimalsAndNoResendOnceThere) {
  struct Row {
    const char* set_pos;  // as Gpredict writes it in fi_FI
    double az, el;
  };
  const Row rows[] = {
      {"P 180,00 45,00\n", 180, 45},
      {"P -90,50 10,25\n", -90.5, 10.25},
      {"P 90,00 0,00\n", 90, 0},
      {"P 0,00 90,00\n", 0, 90},
  };
  constexpr double kThreshold = 5;  // Gpredict's default
  SampleStation station;
  test::DaemonProcess d(launch_for(station));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.set_pos);
    test::TcpClient c(port);
    ASSERT_TRUE(c.connected());
    int sent = 0;
    for (int cycle = 0; cycle < 5; ++cycle) {
      c.send("p\n");
      const std::string answer = c.read_once();
      ASSERT_EQ(std::count(answer.begin(), answer.end(), '\n'), 2) << answer;
      double az = NAN, el = NAN;
      ASSERT_EQ(std::sscanf(answer.c_str(), "%lf\n%lf", &az, &el), 2) << answer;
      if (cycle > 0) {
        EXPECT_NEAR(az, r.az, 0.005);
        EXPECT_NEAR(el, r.el, 0.005);
      }
      if (std::fabs(az - r.az) > kThreshold || std::fabs(el - r.el) > kThreshold || cycle == 0) {
        ASSERT_EQ(c.ask(r.set_pos, 1), "RPRT 0\n");
        ++sent;
      }
    }
    EXPECT_EQ(sent, 1) << "Gpredict would re-command the rotor";
  }
}

// ------------------------------------------------------------ cqrlog

// cqrlog: reads the range with "+\dump_state", clamps a wanted azimuth below
// min_az up to it, sends "P", reads back with "+p".
TEST(RotctldCqrlog, RangeFromDumpStateAllowsEveryBearing) {
  SampleStation station;
  test::DaemonProcess d(launch_for(station));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  test::TcpClient c(port);
  c.send("+\\dump_state\n");
  const std::string state = c.read_until("RPRT 0\n");
  const double min_az = number_after(state, "Minimum Azimuth: ");
  const double max_az = number_after(state, "Maximum Azimuth: ");
  EXPECT_EQ(min_az, -180) << state;
  EXPECT_EQ(max_az, 180) << state;

  struct Row {
    double wanted, commanded;
  };
  const Row rows[] = {{90, 90}, {10, 10}, {0, 0}, {179.5, 179.5}, {-45, -45}, {-200, -180}};
  for (const Row& r : rows) {
    const double az = std::max(r.wanted, min_az);
    EXPECT_EQ(az, r.commanded);
    char line[64];
    std::snprintf(line, sizeof line, "P %.1f 0\n", az);
    EXPECT_EQ(c.ask(line, 1), "RPRT 0\n") << line;
    c.send("+p\n");
    const std::string pos = c.read_until("RPRT 0\n");
    EXPECT_NEAR(number_after(pos, "Azimuth: "), r.commanded, 0.005) << pos;
  }
}

// ------------------------------------------------------------ rotctl

TEST(RotctldRotctl, SetAndReadInACommaLocaleAndInC) {
  const std::string rotctl = test::find_on_path("rotctl");
  if (rotctl.empty()) GTEST_SKIP() << "Hamlib's rotctl is not installed (libhamlib-utils)";
  std::string why;
  const std::string locales = test::test_locale_dir(&why);
  ASSERT_FALSE(locales.empty()) << why;
  SampleStation station;
  test::DaemonProcess d(launch_for(station));
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();

  struct Row {
    const char* locale;
    std::vector<std::string> commands;
    int code;
    const char* out;
  };
  const Row rows[] = {
      {"fi_FI.UTF-8", {"P", "90,5", "10", "p"}, 0, "90.50\n10.00\n"},
      {"fi_FI.UTF-8", {"P", "-45.25", "0", "p"}, 0, "-45.25\n0.00\n"},
      {"C", {"P", "90", "0", "p"}, 0, "90.00\n0.00\n"},
      {"C", {"P", "180", "90", "p"}, 0, "180.00\n90.00\n"},
      {"C", {"P", "-180", "0", "p"}, 0, "-180.00\n0.00\n"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {rotctl, "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), r.commands.begin(), r.commands.end());
    const test::ProgramResult res =
        test::run_program(args, {{"LOCPATH", locales}, {"LC_ALL", r.locale}});
    EXPECT_EQ(res.code, r.code) << r.locale << " " << r.commands[1];
    EXPECT_EQ(res.out, r.out) << r.locale << " " << r.commands[1];
  }
}

}  // namespace
}  // namespace hri
