// SPDX-License-Identifier: GPL-2.0-or-later
// A port trace that can't be written, run for real: hri-rotctld drops it with
// one log line and goes on serving; the three programs end with its message
// at their next wait, the terminal restored.  The file is limited in size
// (RLIMIT_FSIZE, SIGXFSZ ignored), so every write past the limit fails as on
// a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/daemon_process.h"
#include "support/files.h"
#include "support/pty.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::bin_path;
using test::PtyOptions;
using test::PtySession;
using test::TempDir;

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TraceFailure, TheDaemonDropsTheTraceWithOneLogLineAndGoesOnServing) {
  const TempDir dir("hri-trace-full");
  test::write_station_files(dir.path());
  test::DaemonLaunch launch;
  launch.dir = dir.path();
  launch.sim = "position=200,timewarp=50,speed=40";
  launch.trace = dir / "trace.txt";
  // Room for a few lines of the detection sweep, not for all of it.
  launch.in_child = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  test::DaemonProcess d(launch);
  const int port = d.port();
  ASSERT_NE(port, 0) << d.log();
  const std::string log = d.log();
  EXPECT_EQ(count_of(log, "cannot write the port trace " + launch.trace.string() +
                              ": File too large; the trace is dropped"),
            1u)
      << log;
  // The sweep went on past the failure (at the limit, after some 25 of its
  // values), to the value that answered.
  EXPECT_EQ(std::filesystem::file_size(launch.trace), 4096u);
  EXPECT_NE(log.find("answered at control number 1"), std::string::npos) << log;

  test::TcpClient c(port);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.ask("P 90 0\n", 1), "RPRT 0\n");
  ASSERT_TRUE(d.wait_for_log("move to 90.00 degrees done")) << d.log();
  EXPECT_EQ(d.stop(), 0) << d.log();
  EXPECT_EQ(count_of(d.log(), "cannot write the port trace"), 1u) << d.log();
}

// Each program through its screens to its first port accesses: the failure
// ends it at the wait that follows them.
TEST(TraceFailure, EveryProgramEndsWithTheMessageAtItsNextWaitTerminalRestored) {
  const struct {
    const char* program;
    std::vector<std::pair<const char*, const char*>> steps;  // a text shown, the keys then
  } cases[] = {
      {"rotako", {{"AZ-SUUNTAVAKIOT", " "}, {" * ROTAKO * ", " "}}},  // to the detection sweep
      {"korval", {{"KORVAL", " "}, {"Lpt2 <2> ?", "1\r"}, {"korkeuskortti <k> ?", "k"}}},
      {"latsko",
       {{"* LATSKO *", " "},
        {"Lpt2 <2> ?", "1\r"},
        {"mittausta  k/e ?", "e"},
        {"Paina jotain", " "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const TempDir dir("hri-trace-full");
    test::write_station_files(dir.path());  // rotako's
    const std::string trace = (dir / "trace.txt").string();
    PtyOptions o;
    o.cwd = dir.str();
    o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}};
    o.ignored_signals = {SIGXFSZ};
    // No byte of the trace can be written.
    o.args = {"-c", "ulimit -f 0 && exec \"$0\"", bin_path(c.program)};
    PtySession s("/bin/sh", o);
    for (const auto& [text, keys] : c.steps) {
      ASSERT_TRUE(s.wait_for_text(text, 5s)) << s.dump();
      s.send(keys);
    }
    const test::ExitStatus e = s.wait_exit(5s);
    ASSERT_TRUE(e.exited) << "signal " << e.signal << "\n" << s.dump();
    EXPECT_EQ(e.code, 2);
    EXPECT_TRUE(s.modes_restored());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_NE(s.output().find(std::string(c.program) + ": cannot write the port trace " + trace +
                              ": File too large; trace to a file that can be written"),
              std::string::npos)
        << s.dump();
    EXPECT_EQ(std::filesystem::file_size(trace), 0u);
  }
}

// A FIFO nobody reads would hold a program up at the open, deaf to Ctrl-C:
// it is refused at the start, before the screen is touched.
TEST(TraceFailure, AFifoIsRefusedAtTheStartByEveryProgram) {
  const TempDir dir("hri-trace-fifo");
  const std::string fifo = (dir / "trace").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::write_station_files(dir.path());  // rotako's and the daemon's
  const std::string says = "HRI_TRACE: " + fifo + " is not a regular file (a FIFO)";
  for (const char* program : {"rotako", "korval", "latsko"}) {
    SCOPED_TRACE(program);
    PtyOptions o;
    o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", fifo}};
    o.cwd = dir.path();
    PtySession s(bin_path(program), o);
    const test::ExitStatus e = s.wait_exit(5s);
    ASSERT_TRUE(e.exited) << s.dump();
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(s.output().find(std::string(program) + ": " + says), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "the screen was touched";
  }

  test::DaemonLaunch launch;
  launch.dir = dir.path();
  launch.trace = fifo;
  test::DaemonProcess d(launch);
  EXPECT_EQ(d.wait_exit(), 2) << d.log();
  EXPECT_NE(d.log().find(says), std::string::npos) << d.log();
}

}  // namespace
}  // namespace hri
