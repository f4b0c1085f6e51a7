// SPDX-License-Identifier: GPL-2.0-or-later
// The common program entry, end to end in a pseudo-terminal: bad settings,
// a back end that can't be had or fails during the run, and the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/pty.h"
#include "support/pty_steps.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

PtyOptions with_env(std::map<std::string, std::string> env) {
  PtyOptions o;
  o.env = std::move(env);
  return o;
}

TEST(ProgramEntryTest, BadSettingsEndWithCode2AndAMessageBeforeAnythingIsDrawn) {
  const struct {
    const char* var;
    const char* value;
    const char* says;
  } cases[] = {
      {"HRI_SIM", "speed=0", "HRI_SIM: speed=0 is not a number 0.001..100000"},
      {"HRI_SIM", "warp=3", "HRI_SIM: unknown key \"warp\""},
      {"HRI_PORT", "lpt", "HRI_PORT: \"lpt\" is no back end"},
      {"HRI_TRACE", "/nonexistent-dir/trace", "HRI_TRACE: cannot open /nonexistent-dir/trace"},
      {"HRI_TRACE", "/dev/null", "HRI_TRACE: /dev/null is not a regular file (a device)"},
  };
  for (const char* program : {"rotako", "korval", "latsko"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.var + "=" + c.value);
      PtySession s(bin_path(program), with_env({{c.var, c.value}}));
      ASSERT_TRUE(s.running()) << s.error();
      const auto e = s.wait_exit(5s);
      EXPECT_TRUE(e.exited);
      EXPECT_EQ(e.code, 2);
      EXPECT_NE(s.output().find(std::string(program) + ": " + c.says), std::string::npos)
          << s.output();
      EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "the screen was touched";
    }
  }
}

TEST(ProgramEntryTest, AMissingPpdevDeviceEndsTheRunWithTheTerminalRestored) {
  PtySession s(bin_path("korval"), with_env({{"HRI_PORT", "ppdev"},
                                             {"HRI_PPDEV_LPT1", "/dev/parport9"},
                                             {"HRI_PPDEV_LPT2", "/dev/parport8"}}));
  ASSERT_TRUE(s.wait_for_text("KORVAL", 5s)) << s.dump();
  EXPECT_EQ(s.title(), "KORVAL - ppdev");
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text("Lpt2 <2> ?", 5s)) << s.dump();
  s.send("1\r");
  ASSERT_TRUE(s.wait_for_text("korkeuskortti <k> ?", 5s)) << s.dump();
  s.send("s");  // the first port access
  const auto e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 2);
  EXPECT_TRUE(s.modes_restored());
  EXPECT_NE(s.output().find("korval: ppdev: cannot open /dev/parport9: No such file or directory"),
            std::string::npos)
      << s.dump();
}

// Every program, at its first port access on a ppdev device that is not
// there: the terminal put back, the back end's message, exit code 2.
TEST(ProgramEntryTest, ABackEndThatFailsWhenOpenedEndsEveryProgramWithCode2) {
  const struct {
    const char* program;
    std::vector<std::pair<const char*, const char*>> steps;  // wait for the text, then send
  } cases[] = {
      // The constants screen, the title; the detection sweep is the first access.
      {"rotako", {{"AZ-SUUNTAVAKIOT", " "}, {"Rinnakkaisportti  Lpt1", " "}}},
      {"korval", {{"* KORVAL *", " "}, {"Lpt2 <2> ?", "1\r"}, {"korkeuskortti <k> ?", "s"}}},
      // The title, the port, no measuring; the sweep's first write.
      {"latsko",
       {{"* LATSKO *", " "}, {"Lpt2 <2> ?", "1\r"}, {"mittausta  k/e ?", "e"}, {"Paina", " "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const test::TempDir dir("hri-rotorio");
    test::write_station_files(dir.path(), 1);
    PtyOptions o = with_env({{"HRI_PORT", "ppdev"},
                             {"HRI_PPDEV_LPT1", (dir / "parport9").string()},
                             {"HRI_PPDEV_LPT2", (dir / "parport8").string()}});
    o.cwd = dir.str();
    PtySession s(bin_path(c.program), o);
    for (const auto& [text, keys] : c.steps) {
      ASSERT_TRUE(s.wait_for_text(text, 5s)) << s.dump();
      s.send(keys);
    }
    const auto e = s.wait_exit(5s);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 2);
    EXPECT_TRUE(s.modes_restored());
    const std::string says = std::string(c.program) + ": ppdev: cannot open " +
                             (dir / "parport9").string() + ": No such file or directory";
    EXPECT_NE(s.output().find(says), std::string::npos) << s.dump();
  }
}

// ioport without the rights for it fails as the back end is opened, before
// the terminal is touched: its message, exit code 2, for every program.  Run
// as user nobody when the test runs as root, who might be given the ports.
TEST(ProgramEntryTest, IoportWithoutRightsEndsEveryProgramWithCode2BeforeAnythingIsDrawn) {
  const bool root = ::geteuid() == 0;
  if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop root";
  for (const char* program : {"rotako", "korval", "latsko"}) {
    SCOPED_TRACE(program);
    PtyOptions o = with_env({{"HRI_PORT", "ioport"}});
    std::string path = bin_path(program);
    if (root) {
      o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", path};
      path = "/usr/bin/setpriv";
    }
    PtySession s(path, o);
    ASSERT_TRUE(s.running()) << s.error();
    const auto e = s.wait_exit(5s);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 2) << s.output();
    // "refused" for a plain user, "not possible" where the kernel has no ioperm.
    EXPECT_NE(s.output().find(std::string(program) + ": ioport: "), std::string::npos)
        << s.output();
    EXPECT_NE(s.output().find("ioperm on"), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "the screen was touched";
    EXPECT_TRUE(s.modes_restored());
  }
}

TEST(ProgramEntryTest, ADeviceThatIsNoPortFailsAtTheClaimWithCode2) {
  PtySession s(bin_path("korval"),
               with_env({{"HRI_PORT", "ppdev"}, {"HRI_PPDEV_LPT2", "/dev/null"}}));
  ASSERT_TRUE(s.wait_for_text("KORVAL", 5s)) << s.dump();
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text("Lpt2 <2> ?", 5s)) << s.dump();
  s.send("2\r");
  ASSERT_TRUE(s.wait_for_text("korkeuskortti <k> ?", 5s)) << s.dump();
  s.send("k");
  const auto e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 2);
  EXPECT_TRUE(s.modes_restored());
  EXPECT_NE(s.output().find("korval: ppdev: cannot claim /dev/null (PPEXCL)"), std::string::npos)
      << s.dump();
}

TEST(ProgramEntryTest, TheTraceHasOneLinePerAccessInOrder) {
  const test::TempDir dir("hri-rotorio");
  const std::string trace = (dir / "trace.txt").string();
  {
    std::ofstream old(trace);
    old << "an earlier run\n";  // appended to, not replaced
  }
  PtySession s(bin_path("korval"), with_env({{"HRI_TRACE", trace}}));
  ASSERT_TRUE(s.wait_for_text("KORVAL", 5s)) << s.dump();
  EXPECT_EQ(s.title(), "KORVAL - simulated interface");
  ASSERT_TRUE(korval_to_elevation_card(s));
  s.send_ctrl_c();  // the lines so far are in the file
  s.wait_exit(5s);

  std::ifstream in(trace);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "an earlier run");
  // KORVAL's elevation card: control read into u, then the select (read,
  // write with bit 3 cleared) twice.
  const char* want[] = {"in 0x37a 0x00", "in 0x37a 0x00", "out 0x37a 0x00", "in 0x37a 0x00",
                        "out 0x37a 0x00"};
  double last = 0;
  for (const char* w : want) {
    ASSERT_TRUE(std::getline(in, line)) << "trace ends early";
    double t = -1;
    char rest[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %63[^\n]", &t, rest), 2) << line;
    EXPECT_EQ(std::string(rest), w);
    EXPECT_GE(t, last);
    last = t;
    const auto space = line.find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_EQ(space - line.find('.'), 7u) << "6 decimals: " << line;
  }
}

}  // namespace
}  // namespace hri::test
