// SPDX-License-Identifier: GPL-2.0-or-later
// The GTKWave save file of `hri-trace vcd --gtkw`, opened by GTKWave itself
// on a virtual X display (xvfb-run): the rows it shows and the stretch of
// time in view, as GTKWave's own Tcl commands tell them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/commands.h"
#include "support/files.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using test::run_command;
using test::TempDir;

const std::string kBin = std::string(HRI_BIN_DIR) + "/hri-trace";

void write_text(const fs::path& file, const std::string& text) {
  test::write_file(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// What GTKWave shows once it has read the files: the rows by name and the
// times at the window's two edges and at the dump's ends, in ticks (ns).
struct View {
  std::vector<std::string> rows;
  long long start = -1, end = -1, min = -1, max = -1;
};

// GTKWave opened as a user opens it (files named on its command line, run
// in dir), asked through a Tcl script, then quit.
View gtkwave_view(const TempDir& dir, const std::vector<std::string>& files) {
  write_text(dir / "view.tcl",
             "puts \"view [gtkwave::getWindowStartTime] [gtkwave::getWindowEndTime] "
             "[gtkwave::getMinTime] [gtkwave::getMaxTime]\"\n"
             "puts \"rows [gtkwave::getDisplayedSignals]\"\n"
             "gtkwave::/File/Quit\n");
  // A display number of this process's own to start from (-a takes the next
  // free one), so that tests at the same time do not race for one.  The
  // server listens on the abstract socket alone: its file-system socket
  // would leave /tmp/.X11-unix behind, outside the run's own directory.
  const std::string display = std::to_string(100 + ::getpid() % 20000);
  std::vector<std::string> argv{
      "timeout", "60",    "xvfb-run", "-a",
      "-n",      display, "-s",       "-screen 0 1280x600x24 -nolisten unix",
      "gtkwave", "-S"};
  argv.push_back((dir / "view.tcl").string());
  argv.insert(argv.end(), files.begin(), files.end());
  const test::CommandResult r = run_command(argv, dir.str());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  View v;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "view") words >> v.start >> v.end >> v.min >> v.max;
    if (first == "rows")
      for (std::string name; words >> name;) v.rows.push_back(name);
  }
  return v;
}

// The time of the VCD's last stamp, in ticks.
long long last_stamp(const fs::path& vcd) {
  long long last = -1;
  for (const std::string& line : test::lines_of(vcd))
    if (!line.empty() && line[0] == '#') last = std::stoll(line.substr(1));
  return last;
}

std::vector<std::string> lines_of_set(const std::string& set) {
  std::vector<std::string> rows;
  for (const char* line : {"data", "strobe_pin1", "card_select_pin17", "control_present_pin11",
                           "control_ready_pin13", "sweep_inhibit_pin15"})
    rows.push_back(set + "." + line);
  return rows;
}

class GtkwaveSaveFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test::have_program("gtkwave")) << "needs Debian's gtkwave";
    ASSERT_TRUE(test::have_program("xvfb-run")) << "needs Debian's xvfb and xauth";
  }
  const TempDir dir{"hri-trace-gtkw"};
};

// For each trace the rows of the port sets it reaches, and a view from 0 that
// ends past the trace's last change but not far past it.
TEST_F(GtkwaveSaveFile, OpensOnTheLinesOfThePortSetsUsedTheWholeTraceInView) {
  const std::string lpt1_write =
      "0.000010 in 0x37a 0x04\n0.000011 out 0x37a 0x0c\n0.000012 out 0x378 0x41\n"
      "0.000013 in 0x37a 0x0c\n0.000014 out 0x37a 0x0d\n0.000015 out 0x37a 0x0c\n";
  std::vector<std::string> both = lines_of_set("LPT1");
  for (const std::string& row : lines_of_set("LPT2")) both.push_back(row);
  const struct {
    const char* name;
    std::string trace;
    std::vector<std::string> rows;
  } cases[] = {
      {"LPT1, microseconds", lpt1_write, lines_of_set("LPT1")},
      {"LPT2 alone, seconds", "0.000001 in 0x279 0x80\n2.500000 out 0x278 0x19\n",
       lines_of_set("LPT2")},
      {"both, two runs", lpt1_write + "0.250000 in 0x279 0x80\n0.000003 out 0x378 0x05\n", both},
      {"no access", "", lines_of_set("LPT1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir / "trace.txt", c.trace);
    const auto made = run_command({kBin, "vcd", "--gtkw", "--force", "trace.txt"}, dir.str());
    ASSERT_EQ(made.code, 0) << made.err;
    const long long last = last_stamp(dir / "trace.vcd");
    const View v = gtkwave_view(dir, {"trace.vcd", "trace.gtkw"});
    EXPECT_EQ(v.rows, c.rows);
    EXPECT_EQ(v.min, 0);
    EXPECT_EQ(v.max, last);
    EXPECT_EQ(v.start, 0);
    // The whole trace in view, filling most of it (a trace with no access:
    // a microsecond).
    const long long shown = last > 1000 ? last : 1000;
    EXPECT_GE(v.end, shown);
    EXPECT_LE(v.end, shown + shown / 5);
  }
}

// The save file names its dump: `gtkwave trace.gtkw` alone opens it, also
// from another directory and after both files have moved elsewhere together.
TEST_F(GtkwaveSaveFile, NamesItsDumpWhereverItIsOpened) {
  fs::create_directory(dir / "a");
  write_text(dir / "a" / "trace.txt", "0.000001 in 0x379 0x80\n0.001000 out 0x378 0x19\n");
  const auto made = run_command({kBin, "vcd", "--gtkw", "a/trace.txt"}, dir.str());
  ASSERT_EQ(made.code, 0) << made.err;
  const long long last = last_stamp(dir / "a" / "trace.vcd");
  ASSERT_GE(last, 1'000'000);
  View v = gtkwave_view(dir, {"a/trace.gtkw"});
  EXPECT_EQ(v.rows, lines_of_set("LPT1"));
  EXPECT_EQ(v.max, last);

  fs::create_directory(dir / "b");
  fs::rename(dir / "a" / "trace.vcd", dir / "b" / "trace.vcd");
  fs::rename(dir / "a" / "trace.gtkw", dir / "b" / "trace.gtkw");
  v = gtkwave_view(dir, {"b/trace.gtkw"});
  EXPECT_EQ(v.rows, lines_of_set("LPT1"));
  EXPECT_EQ(v.max, last);
}

}  // namespace
}  // namespace hri
