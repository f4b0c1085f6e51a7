// SPDX-License-Identifier: GPL-2.0-or-later
// The VCD of the port trace, read back by real readers: sigrok-cli (the
// library behind PulseView) and GTKWave's vcd2fst, for traces of the three
// programs on the simulated interface, converted by `hri-trace vcd` and
// written live with HRI_TRACE=*.vcd.  The values each reader sees are
// compared with the lines worked out from the text trace on their own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/commands.h"
#include "support/files.h"
#include "support/port_lines.h"
#include "support/pty.h"
#include "support/pty_steps.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::bin_path;
using test::Key;
using test::latsko_to_values;
using test::LineState;
using test::PtyOptions;
using test::PtySession;
using test::run_command;
using test::TempDir;

enum class Program { kRotako, kKorval, kLatsko };

const char* name_of(Program p) {
  switch (p) {
    case Program::kRotako:
      return "rotako";
    case Program::kKorval:
      return "korval";
    case Program::kLatsko:
      return "latsko";
  }
  return "";
}

// How a scripted session ends.
enum class Ending { kCtrlC, kSigterm };

// Runs the program on the simulated interface, tracing to `trace`, through
// a short script: ROTAKO's detection sweep, KORVAL's two cards, LATSKO's
// first strobed values; then the ending.
void run_script(Program p, const TempDir& dir, const std::string& trace,
                Ending ending = Ending::kCtrlC) {
  test::write_station_files(dir.path());
  PtyOptions o;
  o.cwd = dir.str();
  o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}, {"HRI_SIM", "position=12,timewarp=20"}};
  PtySession s(bin_path(name_of(p)), o);
  ASSERT_TRUE(s.running()) << s.error();
  switch (p) {
    case Program::kRotako:
      ASSERT_TRUE(s.wait_for_text("AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON", 5s)) << s.dump();
      s.send(" ");
      ASSERT_TRUE(s.wait_for_text_at(32, 4, " * ROTAKO * ", 5s)) << s.dump();
      s.send(" ");
      ASSERT_TRUE(s.wait_for_text("Ohjauksen aloitussuunta", 10s)) << s.dump();
      break;
    case Program::kKorval:
      ASSERT_TRUE(s.wait_for_text_at(34, 5, "* KORVAL *", 5s)) << s.dump();
      s.send(" ");
      ASSERT_TRUE(s.wait_for_text("Lpt1 <1> tai Lpt2 <2> ?", 5s)) << s.dump();
      s.send("1\r");
      ASSERT_TRUE(s.wait_for_text("Suuntakortti <s> tai korkeuskortti <k> ?", 5s)) << s.dump();
      s.send("k");
      ASSERT_TRUE(s.wait_for_text("NYT ON OLTAVA VALITTUNA KORKEUSKORTTI", 5s)) << s.dump();
      s.send_key(Key::kLeft);
      ASSERT_TRUE(s.wait_for_text("Suuntakortti <s> tai korkeuskortti <k> ?", 5s)) << s.dump();
      s.send("s");
      ASSERT_TRUE(s.wait_for_text("NYT ON OLTAVA VALITTUNA SUUNTAKORTTI", 5s)) << s.dump();
      break;
    case Program::kLatsko:
      ASSERT_TRUE(latsko_to_values(s));
      ASSERT_TRUE(s.wait_for_text_at(30, 13, "  3", 5s)) << s.dump();
      break;
  }
  if (ending == Ending::kCtrlC) {
    s.send_ctrl_c();
    EXPECT_EQ(s.wait_exit(5s).code, 255);
  } else {
    s.send_signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(5s).code, 143);
  }
}

// The states GTKWave's converter keeps: VCD to FST and back.
std::vector<LineState> through_fst(const TempDir& dir, const std::string& vcd) {
  const std::string fst = (dir / "trace.fst").string();
  const auto to = run_command({"vcd2fst", vcd, fst});
  EXPECT_EQ(to.code, 0) << to.err;
  const auto back = run_command({"fst2vcd", fst});
  EXPECT_EQ(back.code, 0) << back.err;
  std::string error;
  const std::vector<LineState> states = test::vcd_states(back.out, error);
  EXPECT_EQ(error, "");
  return states;
}

// sigrok-cli's rows (its CSV with idle stretches shortened).
std::vector<std::string> through_sigrok(const std::string& vcd) {
  const auto r =
      run_command({"sigrok-cli", "-I", "vcd:compress=10", "-i", vcd, "-O", "csv:header=false"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // "Unexpected vector format!" and the like
  return test::sigrok_rows(r.out);
}

class ReadersTest : public ::testing::TestWithParam<Program> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test::have_program("sigrok-cli")) << "needs Debian's sigrok-cli";
    ASSERT_TRUE(test::have_program("vcd2fst")) << "needs Debian's gtkwave";
  }
  const TempDir dir{"hri-trace-vcd"};
};

TEST_P(ReadersTest, ConvertedTraceReadsBackToTheTracedValues) {
  const std::string text = (dir / "trace.txt").string();
  const std::string vcd = (dir / "trace.vcd").string();
  run_script(GetParam(), dir, text);
  const auto lines = test::lines_of(text);
  ASSERT_GT(lines.size(), 10u);
  const auto r = run_command({bin_path("hri-trace"), "vcd", text, "-o", vcd});
  ASSERT_EQ(r.code, 0) << r.err;

  const std::vector<LineState> expected = test::expected_states(lines);
  EXPECT_EQ(through_fst(dir, vcd), expected);
  EXPECT_EQ(through_sigrok(vcd), test::as_sigrok_rows(expected));
  if (GetParam() != Program::kKorval) {
    // The values strobed into the card: 0, 1, 2 ... as the programs count.
    const std::vector<int> latched = test::latched_values(expected);
    ASSERT_GE(latched.size(), 2u);
    for (std::size_t i = 0; i < latched.size(); ++i) EXPECT_EQ(latched[i], static_cast<int>(i));
  }
}

TEST_P(ReadersTest, LiveTraceIsWholeAfterCtrlC) {
  const std::string vcd = (dir / "live.vcd").string();
  run_script(GetParam(), dir, vcd);
  std::string error;
  const std::vector<LineState> own = test::vcd_states(test::text_of(vcd), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(through_fst(dir, vcd), own);
  EXPECT_EQ(through_sigrok(vcd), test::as_sigrok_rows(own));
  const std::vector<int> latched = test::latched_values(own);
  if (GetParam() == Program::kKorval) {
    // Elevation card, then the direction card: pin 17 carries bit 3 inverted.
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own.back()[11], "0") << "LPT1.card_select_pin17";
    EXPECT_TRUE(latched.empty());
  } else {
    ASSERT_GE(latched.size(), 2u);
    for (std::size_t i = 0; i < latched.size(); ++i) EXPECT_EQ(latched[i], static_cast<int>(i));
  }
}

// The programs' own strobed writes follow the interface's sequence; LATSKO
// strobes into whichever card control bit 3 chooses without selecting one.
TEST_P(ReadersTest, CheckFindsTheProgramsWritesInOrder) {
  const std::string text = (dir / "trace.txt").string();
  run_script(GetParam(), dir, text);
  const auto r = run_command({bin_path("hri-trace"), "check", text});
  const std::size_t latched =
      test::latched_values(test::expected_states(test::lines_of(text))).size();
  std::size_t lines = 0, violations = 0, unselected = 0;
  for (std::size_t at = 0; (at = r.out.find(" card latched ", at)) != std::string::npos; ++at)
    ++lines;
  for (std::size_t at = 0; (at = r.out.find(" violation at line ", at)) != std::string::npos; ++at)
    ++violations;
  for (std::size_t at = 0; (at = r.out.find("no card selected", at)) != std::string::npos; ++at)
    ++unselected;
  EXPECT_EQ(lines, latched) << r.out;
  if (GetParam() == Program::kLatsko) {
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(unselected, 1u) << r.out;  // the first strobe; the card stays as it was after
    EXPECT_EQ(violations, 1u) << r.out;
  } else {
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(violations, 0u) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(ThreePrograms, ReadersTest,
                         ::testing::Values(Program::kRotako, Program::kKorval, Program::kLatsko),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// hri-rotctld writes the VCD live as well, every access at once; SIGTERM
// ends it with the dump whole.  The rotor all but stands (speed 0.001), so
// that the sweep meets it at 5 however the daemon is scheduled: a faster one
// turned toward the first value latched while a busy machine held the
// daemon up, and answered at once.
TEST(LiveRotctld, DetectionSweepInTheVcdAfterSigterm) {
  ASSERT_TRUE(test::have_program("sigrok-cli")) << "needs Debian's sigrok-cli";
  const TempDir dir("hri-trace-rotctld");
  test::write_station_files(dir.path());
  const std::string vcd = (dir / "live.vcd").string();
  const auto r = run_command({"env", "HRI_PORT=sim", "HRI_SIM=position=5,timewarp=20,speed=0.001",
                              "HRI_TRACE=" + vcd, "timeout", "-s", "TERM", "1",
                              bin_path("hri-rotctld"), "-t", "0", "--dir", dir.str()});
  ASSERT_NE(r.err.find("answered at control number 5"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stopping on SIGTERM"), std::string::npos) << r.err;
  std::string error;
  const std::vector<LineState> states = test::vcd_states(test::text_of(vcd), error);
  ASSERT_EQ(error, "");
  const std::vector<int> latched = test::latched_values(states);
  EXPECT_EQ(latched, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(through_sigrok(vcd), test::as_sigrok_rows(states));
}

// KORVAL does the same accesses for the same keys: the live VCD shows
// exactly what the text trace of the same session says, however it ends.
class LiveKorval : public ::testing::TestWithParam<Ending> {};

TEST_P(LiveKorval, ShowsWhatTheTextTraceSays) {
  const TempDir dir("hri-trace-live");
  const std::string text = (dir / "trace.txt").string();
  const std::string vcd = (dir / "live.vcd").string();
  run_script(Program::kKorval, dir, text, GetParam());
  run_script(Program::kKorval, dir, vcd, GetParam());
  std::string error;
  const std::vector<LineState> live = test::vcd_states(test::text_of(vcd), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(live, test::expected_states(test::lines_of(text)));
}

INSTANTIATE_TEST_SUITE_P(Endings, LiveKorval, ::testing::Values(Ending::kCtrlC, Ending::kSigterm),
                         [](const auto& info) {
                           return std::string(info.param == Ending::kCtrlC ? "CtrlC" : "Sigterm");
                         });

}  // namespace
}  // namespace hri
