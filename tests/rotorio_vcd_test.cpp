// SPDX-License-Identifier: GPL-2.0-or-later
// The live Value Change Dump of the port trace: its value changes, its time
// stamps, when it reaches the file, and the file HRI_TRACE names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/unique_fd.h"
#include "rotorio/backends.h"
#include "rotorio/open_trace.h"
#include "rotorio/rotor_port.h"
#include "rotorio/vcd.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/port_lines.h"

namespace hri {
namespace {

// What follows the declarations and the initial values.
std::string changes(const std::string& vcd) {
  const std::string end = "$dumpvars\n";
  const std::size_t at = vcd.find(end);
  const std::size_t from = vcd.find("$end\n", at) + 5;
  return vcd.substr(from);
}

TEST(VcdEncoder, AccessesAtOneTickShowOneAfterAnotherAtTheLevelsOfTheCable) {
  vcd::Encoder e;
  std::string out;
  e.header(out, "test");
  // Control 0x0d: strobe set (pin 1 low), auto feed clear (pin 14 high),
  // init set, card select set (pin 17 low), bits 4 and 5 clear.
  ASSERT_TRUE(e.access(out, 1000, 0x37a, 0x0d));
  ASSERT_TRUE(e.access(out, 1000, 0x37a, 0x0c));  // the strobe down in the same tick
  ASSERT_TRUE(e.access(out, 1000, 0x37a, 0x0c));  // no change: nothing
  ASSERT_TRUE(e.access(out, 2000, 0x379, 0x90));  // present (pin 11 low), ready
  ASSERT_TRUE(e.access(out, 3000, 0x278, 0x41));  // LPT2 data: D0, D6 and the bus
  EXPECT_FALSE(e.access(out, 4000, 0x3bc, 0xff));
  e.reached(out, 5000);
  e.reached(out, 6000);  // nothing changed since
  EXPECT_EQ(changes(out),
            "#1000\n0)\n1*\n1+\n0,\n0-\n0.\n"
            "#1001\n1)\n"
            "#2000\n0/\n10\n01\n"
            "#3000\n13\n04\n05\n06\n07\n08\n19\n0:\nr65 D\n"
            "#5000\n");
}

TEST(VcdEncoder, DeclaresBothPortSetsAndAllLinesUnknown) {
  vcd::Encoder e;
  std::string out;
  e.header(out, "hri-trace 1.0.0", "today");
  std::string error;
  const auto states = test::vcd_states(out, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(states.size(), 1u);
  for (const std::string& v : states[0]) EXPECT_TRUE(v == "x" || v == "") << v;
  EXPECT_EQ(
      out.rfind("$date\n  today\n$end\n$version\n  hri-trace 1.0.0\n$end\n$timescale 1 ns $end\n",
                0),
      0u);
}

TEST(VcdTrace, KeptChangesReachTheFileAtFlushWithTheTimeReached) {
  const test::TempDir dir("hri-vcd-live");
  const std::string path = (dir / "live.vcd").string();
  test::FakeClock clock;
  test::RecordingPort rec;
  rec.always(0x37a, 0x04);
  auto trace = open_trace(path, rec, clock, TracingPortIo::Flush::kOnFlush);
  RotorPort port(*trace, [](unsigned) {});
  port.choose_port_set(1);
  clock.advance_ms(2);
  port.strobed_write(Card(2), 0x41);
  EXPECT_EQ(test::text_of(path), "");
  clock.advance_ms(3);
  trace->flush();
  const std::string text = test::text_of(path);
  EXPECT_EQ(text.substr(text.size() - 10), "\n#5000000\n");
  std::string error;
  const auto states = test::vcd_states(text, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(test::latched_values(states), std::vector<int>{0x41});
  // The back end read control as 0x04 throughout: the pin shows that at the end.
  EXPECT_EQ(states.back()[8], "1");   // strobe_pin1 high: bit 0 clear
  EXPECT_EQ(states.back()[11], "1");  // card_select_pin17 high: bit 3 clear as read
}

// The live dump's time stamps are the clock's seconds in whole nanoseconds,
// rounded: 0.3 s is exactly 300000000 ticks.
TEST(VcdTrace, SecondsBecomeTheNearestTick) {
  const struct {
    double seconds;
    const char* stamp;
  } cases[] = {{0.3, "#300000000\n"}, {2.6e-9, "#3\n"}, {1.0000000004, "#1000000000\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    const auto format = vcd::vcd_trace_format();
    std::string out;
    format->start(out);
    format->access(out, c.seconds, true, 0x378, 0x01);
    EXPECT_EQ(changes(out).rfind(c.stamp, 0), 0u) << changes(out);
  }
}

TEST(OpenTrace, TheSuffixChoosesTheFormAndAVcdStartsAfresh) {
  const test::TempDir dir("hri-open-trace");
  test::FakeClock clock;
  test::RecordingPort rec;
  for (const char* name : {"a.vcd", "b.VCD", "c.txt", "d"}) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << "before\n";
    open_trace(path, rec, clock, TracingPortIo::Flush::kOnFlush)->out(0x378, 1);
    const std::string text = test::text_of(path);
    if (is_vcd_path(path)) {
      EXPECT_EQ(text.rfind("$date\n", 0), 0u) << name;
      EXPECT_NE(text.find("$enddefinitions $end\n"), std::string::npos) << name;
    } else {
      EXPECT_EQ(text, "before\n0.000000 out 0x378 0x01\n") << name;
    }
  }
  EXPECT_TRUE(is_vcd_path("a.vcd"));
  EXPECT_TRUE(is_vcd_path("b.VCD"));
  EXPECT_FALSE(is_vcd_path("c.txt"));
  EXPECT_FALSE(is_vcd_path("vcd"));
}

TEST(OpenTrace, AFileThatCannotBeOpenedIsNamedWithTheFix) {
  test::FakeClock clock;
  test::RecordingPort rec;
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"/nonexistent-dir/t.vcd",
       "HRI_TRACE: cannot open /nonexistent-dir/t.vcd for writing: "
       "No such file or directory; give a file that can be written, "
       "or unset HRI_TRACE"},
      {"/nonexistent-dir/t",
       "HRI_TRACE: cannot open /nonexistent-dir/t for appending: "
       "No such file or directory; give a file that can be written, or "
       "unset HRI_TRACE"},
  };
  for (const auto& c : cases) {
    try {
      open_trace(c.path, rec, clock, TracingPortIo::Flush::kEveryLine);
      ADD_FAILURE() << c.path;
    } catch (const PortFailure& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Nothing but a regular file: a FIFO with no reader is refused at once, not
// waited for, and a device is neither truncated nor written.
TEST(OpenTrace, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const test::TempDir dir("hri-open-trace");
  const std::string fifo = (dir / "trace.fifo").string();
  const std::string fifo_vcd = (dir / "trace.vcd").string();
  const std::string socket = (dir / "trace.sock").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifo_vcd.c_str(), 0600), 0);
  const UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  const std::string link = (dir / "null-link").string();
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  test::FakeClock clock;
  test::RecordingPort rec;
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {
      {fifo, "a FIFO"},          {fifo_vcd, "a FIFO"}, {socket, "a socket"},
      {"/dev/null", "a device"}, {link, "a device"},   {dir.str(), "a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      open_trace(c.path, rec, clock, TracingPortIo::Flush::kEveryLine);
      ADD_FAILURE() << "taken";
    } catch (const PortFailure& e) {
      EXPECT_EQ(std::string(e.what()), "HRI_TRACE: " + c.path + " is not a regular file (" +
                                           c.kind +
                                           "); give a file that can be written, or unset "
                                           "HRI_TRACE");
    }
  }
  EXPECT_TRUE(rec.log.empty());
}

}  // namespace
}  // namespace hri
