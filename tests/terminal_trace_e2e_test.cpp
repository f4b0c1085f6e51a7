// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace is written out before every wait: while a program waits
// for a key or a millisecond wait runs, the trace file already holds every
// access made so far, whole lines, with the program still running.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"
#include "support/pty.h"
#include "support/pty_steps.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The accesses of the trace without their times.
std::string accesses(const std::string& trace) {
  std::istringstream in(trace);
  std::string line, all;
  while (std::getline(in, line)) all += line.substr(line.find(' ') + 1) + "\n";
  return all;
}

// A program on the simulated interface, tracing into a fresh file.
class TerminalTrace : public ::testing::Test {
 protected:
  PtyOptions traced() {
    PtyOptions o;
    o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}};
    return o;
  }
  const TempDir dir{"hri-term-trace"};
  const std::string trace = (dir / "trace.txt").string();
};

// KORVAL waiting for a key after the card select.
TEST_F(TerminalTrace, WrittenOutWhileAKeyIsAwaited) {
  PtySession s(bin_path("korval"), traced());
  ASSERT_TRUE(korval_to_elevation_card(s));
  s.pump(100ms);
  ASSERT_TRUE(s.running());
  // u read, the select (read, write with bit 3 cleared) twice, then the
  // control register read for the screen.
  EXPECT_EQ(accesses(read_all(trace)),
            "in 0x37a 0x00\nin 0x37a 0x00\nout 0x37a 0x00\nin 0x37a 0x00\nout 0x37a 0x00\n"
            "in 0x37a 0x00\nin 0x37a 0x00\n");
  s.send_ctrl_c();
  EXPECT_EQ(s.wait_exit(5s).code, 255);
}

// LATSKO showing a value for its second before the next.
TEST_F(TerminalTrace, WrittenOutWhileAMillisecondWaitRuns) {
  PtySession s(bin_path("latsko"), traced());
  ASSERT_TRUE(latsko_to_values(s));
  ASSERT_TRUE(s.wait_for_text("Data in:", 5s)) << s.dump();
  s.pump(100ms);
  ASSERT_TRUE(s.running());
  const std::string during = read_all(trace);
  EXPECT_NE(accesses(during).find("out 0x378 0x00\n"), std::string::npos) << during;
  EXPECT_EQ(during.back(), '\n') << during;
  s.send_ctrl_c();
  EXPECT_EQ(s.wait_exit(5s).code, 255);
}

}  // namespace
}  // namespace hri::test
