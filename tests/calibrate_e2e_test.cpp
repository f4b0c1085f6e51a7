// SPDX-License-Identifier: GPL-2.0-or-later
// hri-calibrate run whole in a pseudo-terminal on the simulated interface:
// a calibration from the port question to the saved files, and the ways out
// that must leave the files as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "config/records.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/pty_steps.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

PtyOptions in(const TempDir& dir) {
  PtyOptions o;
  o.cwd = dir.str();
  o.env = {{"HRI_PORT", "sim"}, {"HRI_SIM", "position=100,speed=200,timewarp=10"}};
  return o;
}

// The text shows within 5 s; then the keys are sent.
::testing::AssertionResult shows_then(PtySession& s, std::string_view text, std::string_view keys) {
  if (!s.wait_for_text(text, 5s))
    return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen\n" << s.dump();
  s.send(keys);
  return ::testing::AssertionSuccess();
}

// From the port question to the fit screen: the rotor at 20 marked as the
// counter-clockwise stop, at 236 as the clockwise stop, both at south.
::testing::AssertionResult to_the_fit(PtySession& s) {
  for (const auto& [text, keys] : std::initializer_list<std::pair<const char*, const char*>>{
           {"1 (LPT1) or 2 (LPT2)?", "1"},
           {"Control number latched:", "N20\r"},
           {"latched:  20", ""},
           {"Ready: the rotor is there", "A180\r"},
           {"Marked: control number 20", "N236\r"},
           {"latched: 236", ""},
           {"Ready: the rotor is there", "C180\r"},
           {"Marked: control number 236", "F"},
           {"command_per_degree     0.6000", ""}})
    if (auto r = shows_then(s, text, keys); !r) return r;
  return ::testing::AssertionSuccess();
}

TEST(CalibrateProgram, CalibratesAndSavesBothFiles) {
  const TempDir dir("hri-calibrate-e2e");
  PtySession s(bin_path("hri-calibrate"), in(dir));
  ASSERT_TRUE(s.running()) << s.error();
  ASSERT_TRUE(to_the_fit(s));
  EXPECT_EQ(s.title(), "hri-calibrate - simulated interface");
  s.send("V");
  ASSERT_TRUE(shows_then(s, "AZ-SUUNTAVAKIOT ON TALLENNETTU", " "));
  ASSERT_TRUE(shows_then(s, "command_per_degree", "S"));
  ASSERT_TRUE(shows_then(s, "Saved ROTAOPAR.DTA and ASEMTIED.DTA (LPT1).", "Q"));
  EXPECT_TRUE(ends_restored(s, 0));
  EXPECT_EQ(text_of(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
  EXPECT_EQ(text_of(dir / "ASEMTIED.DTA").size(), kSetupRecordSize);
}

// Ctrl-C, SIGTERM or a hang-up on the fit screen: nothing written, the
// files there as they were, the terminal restored.
TEST(CalibrateProgram, EndingBeforeSavingWritesNothing) {
  struct Ending {
    const char* name;
    int code;
    void (*end)(PtySession&);
  };
  const Ending endings[] = {
      {"Ctrl-C", 255, [](PtySession& s) { s.send_ctrl_c(); }},
      {"SIGTERM", 143, [](PtySession& s) { s.send_signal(SIGTERM); }},
      {"hang-up", 129, [](PtySession& s) { s.hang_up(); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const TempDir dir("hri-calibrate-e2e");
    write_constants_file(dir / "ROTAOPAR.DTA", sample_constants());
    const std::string before = text_of(dir / "ROTAOPAR.DTA");
    PtySession s(bin_path("hri-calibrate"), in(dir));
    ASSERT_TRUE(s.running()) << s.error();
    ASSERT_TRUE(to_the_fit(s));
    e.end(s);
    const ExitStatus x = s.wait_exit(5s);
    EXPECT_TRUE(x.exited);
    EXPECT_EQ(x.code, e.code);
    if (e.code != 129) {
      EXPECT_TRUE(s.modes_restored());
    }
    EXPECT_EQ(text_of(dir / "ROTAOPAR.DTA"), before);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 1u) << "only ROTAOPAR.DTA, as it was";
  }
}

}  // namespace
}  // namespace hri::test
