// SPDX-License-Identifier: GPL-2.0-or-later
// The README's full-screen commands (the blocks marked "readme-test:
// terminal") and make demo's script, run in a pseudo-terminal: each program
// comes up with its first screen, from the demo's station files, and Ctrl-C
// ends it as the README says.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::PtyOptions;
using test::PtySession;

// Every command line of the README's blocks marked for a terminal, without
// its comment.
std::vector<std::string> terminal_lines() {
  std::ifstream in(std::string(HRI_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  std::string line, previous;
  bool in_block = false;
  bool wanted = false;
  while (std::getline(in, line)) {
    if (!in_block && line.rfind("```sh", 0) == 0) {
      in_block = true;
      wanted = previous.find("readme-test: terminal") != std::string::npos;
      continue;
    }
    if (in_block && line.rfind("```", 0) == 0) {
      in_block = false;
      continue;
    }
    if (in_block && wanted) {
      const auto hash = line.find(" #");
      std::string command = line.substr(0, hash);
      command.erase(command.find_last_not_of(' ') + 1);
      if (!command.empty()) lines.push_back(command);
    }
    if (!line.empty()) previous = line;
  }
  return lines;
}

bool screen_shows_something(const PtySession& s) {
  return s.screen_text().find_first_not_of(" \n") != std::string::npos;
}

TEST(ReadmeTerminal, EveryFullScreenCommandComesUpAndEndsOnCtrlC) {
  const auto lines = terminal_lines();
  ASSERT_FALSE(lines.empty()) << "no block marked readme-test: terminal in README.md";
  for (const auto& command : lines) {
    SCOPED_TRACE(command);
    const test::TempDir dir("hri-readme");
    test::write_station_files(dir.path(), 1);
    PtyOptions o;
    o.cwd = dir.str();
    o.env = {{"PATH", std::string(HRI_BIN_DIR) + ":/usr/bin:/bin"}, {"HOME", dir.str()}};
    // As from an interactive shell, which outlives the Ctrl-C's SIGINT.
    o.args = {"-c", "trap : INT; " + command};
    PtySession s("/bin/sh", o);
    ASSERT_TRUE(s.running()) << s.error();
    ASSERT_TRUE(s.wait_until([&] { return screen_shows_something(s); }, 10s)) << s.dump();
    // The program's first screen: nothing refused or failed.
    const char* first_screen = command.find("korval") != std::string::npos   ? "* KORVAL *"
                               : command.find("latsko") != std::string::npos ? "* LATSKO *"
                               : command.find("hri-calibrate") != std::string::npos
                                   ? "Looking for the automatic azimuth"
                                   : "AZ-SUUNTAVAKIOT ON";
    ASSERT_TRUE(s.wait_for_text(first_screen, 5s)) << s.dump();
    s.send_ctrl_c();
    const auto e = s.wait_exit(5s);
    EXPECT_TRUE(e.exited) << s.dump();
    EXPECT_EQ(e.code, 255) << s.dump();
    EXPECT_TRUE(s.modes_restored());
  }
}

// make demo: Ctrl-C is the way out and no failure; the demo says so.
TEST(ReadmeTerminal, CtrlCEndsTheDemoWithCode0) {
  const test::TempDir build("hri-demo");
  std::filesystem::create_directory_symlink(HRI_BIN_DIR, build / "bin");
  PtyOptions o;
  o.args = {std::string(HRI_SOURCE_DIR) + "/tools/demo.sh", build.str()};
  PtySession s("/bin/sh", o);
  ASSERT_TRUE(s.running()) << s.error();
  ASSERT_TRUE(s.wait_for_text("AZ-SUUNTAVAKIOT", 10s)) << s.dump();
  s.send_ctrl_c();
  const auto e = s.wait_exit(5s);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0) << s.dump();
  EXPECT_NE(s.output().find("The demo was ended by Ctrl-C."), std::string::npos) << s.dump();
  EXPECT_TRUE(std::filesystem::exists(build / "demo" / "ROTAOPAR.DTA"));
}

// Any other end of ROTAKO is the demo's exit code: a bad setting gives 2.
TEST(ReadmeTerminal, TheDemoPassesOnAnyOtherExitCode) {
  const test::TempDir build("hri-demo");
  std::filesystem::create_directory_symlink(HRI_BIN_DIR, build / "bin");
  PtyOptions o;
  o.args = {std::string(HRI_SOURCE_DIR) + "/tools/demo.sh", build.str()};
  o.env = {{"HRI_SIM", "speed=0"}};
  PtySession s("/bin/sh", o);
  ASSERT_TRUE(s.running()) << s.error();
  const auto e = s.wait_exit(10s);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 2) << s.dump();
  EXPECT_EQ(s.output().find("ended by Ctrl-C"), std::string::npos) << s.dump();
}

}  // namespace
}  // namespace hri
