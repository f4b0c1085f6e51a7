// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the programs: --help and --version answer on standard
// output with exit code 0 before any setting is read, any terminal or port
// touched; other arguments are refused with the usage on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::bin_path;

struct PipedRun {
  int code = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program with its standard input from /dev/null and its standard
// output and error into files, with the settings given in place of any
// HRI_ settings of the test's own environment.
PipedRun run_piped(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  const test::TempDir io("hri-args-io");
  std::string command =
      "env -u HRI_PORT -u HRI_SIM -u HRI_TRACE -u HRI_PPDEV_LPT1 -u HRI_PPDEV_LPT2";
  // One word at a time: GCC 12 misreads " " + std::string in Release builds.
  const auto add = [&command](const std::string& word) {
    command += ' ';
    command += quoted(word);
  };
  for (const auto& e : env) add(e);
  add(bin_path(program));
  for (const auto& a : args) add(a);
  command +=
      " </dev/null >" + quoted((io / "out").string()) + " 2>" + quoted((io / "err").string());
  const int status = std::system(command.c_str());
  PipedRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = contents(io / "out");
  r.err = contents(io / "err");
  return r;
}

struct ProgramCase {
  const char* program;
  const char* help_says;  // a line of its help
  bool dialog;            // one of the three dialog programs
  bool uses_port;         // reaches the interface: names HRI_PORT
};

const ProgramCase kPrograms[] = {
    {"rotako", "ASEMTIED.DTA  the station setup", true, true},
    {"korval", "Tests the card-select line", true, true},
    {"latsko", "writes every value from 0 to 255", true, true},
    {"hri-calibrate", "Finds the azimuth constants of ROTAOPAR.DTA", true, true},
    {"hri-dta", "Makes and shows the station data files", false, false},
    {"hri-rotctld", "speaking the network protocol of rotctld", false, true},
    {"hri-trace", "as a Value Change Dump", false, false},
};

// Settings that would end the program with code 2 if they were read, and a
// trace that would be made if a port were opened.
std::vector<std::string> poisoned_env(const test::TempDir& dir) {
  return {"HRI_PORT=nonsense", "HRI_TRACE=" + (dir / "trace").string(), "HRI_SIM=speed=0"};
}

TEST(ProgramArguments, HelpNamesWhatTheProgramDoesItsSettingsAndItsManualPage) {
  for (const auto& c : kPrograms) {
    SCOPED_TRACE(c.program);
    const test::TempDir dir("hri-args");
    const PipedRun r = run_piped(c.program, {"--help"}, poisoned_env(dir));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string("Usage: ") + c.program, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.help_says), std::string::npos) << r.out;
    if (c.uses_port) {
      EXPECT_NE(r.out.find("HRI_PORT"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "trace")) << "a port was opened";
    if (c.dialog) {
      for (const char* var : {"HRI_PPDEV_LPT1", "HRI_PPDEV_LPT2", "HRI_SIM", "HRI_TRACE", ".vcd",
                              "NO_COLOR", "LC_ALL"})
        EXPECT_NE(r.out.find(var), std::string::npos) << var << "\n" << r.out;
      EXPECT_NE(r.out.find(std::string("man ") + c.program), std::string::npos) << r.out;
    }
  }
}

TEST(ProgramArguments, VersionIsThePackageVersion) {
  for (const auto& c : kPrograms) {
    SCOPED_TRACE(c.program);
    const test::TempDir dir("hri-args");
    const PipedRun r = run_piped(c.program, {"--version"}, poisoned_env(dir));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.program) + " 1.0.0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "trace"));
  }
}

TEST(ProgramArguments, AnyOtherArgumentIsRefusedWithTheUsageAndCode2) {
  const std::vector<std::vector<std::string>> wrong = {{"-h"},          {"x"},
                                                       {"--helpx"},     {""},
                                                       {"--help", "x"}, {"--help", "--version"},
                                                       {"-"},           {"--version", "extra"},
                                                       {"--vers"},      {"--help=1"},
                                                       {"-1"},          {"--"}};
  for (const auto& c : kPrograms) {
    if (!c.dialog) continue;
    for (const auto& args : wrong) {
      SCOPED_TRACE(std::string(c.program) + " " + args.front() +
                   (args.size() > 1 ? " " + args[1] : ""));
      const test::TempDir dir("hri-args");
      const PipedRun r = run_piped(c.program, args, poisoned_env(dir));
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      const std::string offending = args.size() > 1 ? args[1] : args[0];
      EXPECT_NE(r.err.find(std::string(c.program) + ": unexpected argument \"" + offending + "\""),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(std::string("Usage: ") + c.program + " [--help | --version]\n"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "trace"));
    }
  }
}

// A help or version that cannot be written is no success: every program
// ends with 2 and says so, in the same words.
TEST(ProgramArguments, AnAnswerThatCannotBeWrittenEndsWithCode2) {
  for (const auto& c : kPrograms) {
    for (const char* arg : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(c.program) + " " + arg);
      const test::TempDir io("hri-args-io");
      const std::string command = quoted(bin_path(c.program)) + " " + arg + " >/dev/full 2>" +
                                  quoted((io / "err").string());
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 2);
      const std::string err = contents(io / "err");
      EXPECT_EQ(err.rfind(std::string(c.program) + ": can't write to standard output: ", 0), 0u)
          << err;
    }
  }
}

// Run from a terminal, --help writes its text and nothing else: no control
// sequence, the terminal's modes as they were, no title.
TEST(ProgramArguments, HelpAndVersionLeaveTheTerminalAlone) {
  for (const auto& c : kPrograms) {
    if (!c.dialog) continue;
    for (const char* arg : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(c.program) + " " + arg);
      test::PtyOptions o;
      o.args = {arg};
      test::PtySession s(bin_path(c.program), o);
      ASSERT_TRUE(s.running()) << s.error();
      const auto e = s.wait_exit(5s);
      EXPECT_TRUE(e.exited);
      EXPECT_EQ(e.code, 0);
      EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
      EXPECT_NE(s.output().find(c.program), std::string::npos) << s.output();
      EXPECT_EQ(s.title(), "");
      const auto now = s.modes();
      ASSERT_TRUE(now.has_value());
      EXPECT_EQ(now->c_lflag, s.initial_modes().c_lflag);
      EXPECT_EQ(now->c_iflag, s.initial_modes().c_iflag);
      EXPECT_EQ(now->c_oflag, s.initial_modes().c_oflag);
    }
  }
}

}  // namespace
}  // namespace hri
