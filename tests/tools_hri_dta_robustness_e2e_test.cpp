// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta where the outside world gets in the way: output that can't be
// written, odd names given to -o, arguments of enormous length (a write
// killed half-way: tools_hri_dta_killed_write_ptrace_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
};

// Runs hri-dta in dir with stdout on the file stdout_path; stderr collected.
Result hri_dta(const fs::path& dir, const std::string& stdout_path, std::vector<std::string> args) {
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err_pipe[1], 2);
    ::close(err_pipe[0]);
    args.insert(args.begin(), HRI_BIN_DIR "/hri-dta");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  Result r;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(err_pipe[0], buf, sizeof buf)) > 0)
    r.err.append(buf, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class HriDtaRobustness : public ::testing::Test {
 protected:
  const hri::test::TempDir tmp_{"hri_dta_robust"};
  const fs::path dir_ = tmp_.path();
};

// Output that never reached stdout (a full disk) is a failure, said on
// stderr: a help or the version ends with 2, what was asked for with 1; a
// file written stays written, its command done (0).
TEST_F(HriDtaRobustness, OutputThatCannotBeWrittenGoesByWhatItIs) {
  ASSERT_EQ(hri_dta(dir_, "/dev/null", {"setup", "-o", "S.DTA"}).code, 0);
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--help"}, 2},
      {{"--version"}, 2},
      {{"setup", "--help"}, 2},
      {{"encode", "0.1"}, 1},
      {{"decode", "7D CD CC CC CC 4C"}, 1},
      {{"show", "S.DTA"}, 1},
      {{"setup", "-o", "NEW.DTA"}, 0},
      {{"constants", "--base", "20", "--top", "200", "--per-degree", "0.5", "--ccw-stop", "180",
        "--cw-stop", "180", "--guard", "4", "-o", "NEW2.DTA"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const Result r = hri_dta(dir_, "/dev/full", c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find("can't write to standard output"), std::string::npos) << r.err;
  }
  // The files were written, whole; a second run finds them and says so.
  EXPECT_EQ(fs::file_size(dir_ / "NEW.DTA"), 23u);
  EXPECT_EQ(fs::file_size(dir_ / "NEW2.DTA"), 38u);
  const Result again = hri_dta(dir_, "/dev/full", {"setup", "-o", "NEW.DTA"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  // The same commands with somewhere to write succeed.
  EXPECT_EQ(hri_dta(dir_, "/dev/null", {"encode", "0.1"}).code, 0);
}

// -o naming a directory is refused as such, with or without --force (not
// with advice to give --force, which can't help), and nothing is left in it.
TEST_F(HriDtaRobustness, OutputNamingADirectoryIsRefusedAsOne) {
  fs::create_directory(dir_ / "sub");
  for (const std::string target : {"../sub", ".", ".."}) {
    for (bool force : {false, true}) {
      SCOPED_TRACE(target + (force ? " --force" : ""));
      std::vector<std::string> args = {"setup", "-o", target};
      if (force) args.push_back("--force");
      const Result r = hri_dta(dir_ / "sub", "/dev/null", args);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("--force"), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
}

// A pipe (like a device) named by -o is left as it is, even with --force.
TEST_F(HriDtaRobustness, OutputNamingAPipeIsNeverReplaced) {
  const fs::path fifo = dir_ / "PIPE.DTA";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "");
    std::vector<std::string> args = {"setup", "-o", "PIPE.DTA"};
    if (force) args.push_back("--force");
    const Result r = hri_dta(dir_, "/dev/null", args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
}

std::string file_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Numbers of any length are read without running out of stack (a pattern
// match took a stack frame a digit: 26,000 digits crashed some builds,
// 100,000 every one).  A number far too long for any field is refused, a
// tiny one stored as 0; an argument may hold up to 128 KiB.
TEST_F(HriDtaRobustness, NumbersOfAHundredThousandDigits) {
  const std::string digits(100000, '7');
  const std::string tiny = "0." + std::string(100000, '0') + "1";
  const std::string out = (dir_ / "out.txt").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;  // in stderr
    const char* printed;
  };
  const Case cases[] = {
      {{"encode", digits}, 2, "is too large for a 6-byte real", ""},
      {{"encode", "-" + digits}, 2, "is too large for a 6-byte real", ""},
      {{"encode", tiny}, 0, "", "00 00 00 00 00 00\n"},
      {{"setup", "--lpt", digits, "-o", "S.DTA"}, 2, "is outside -32768..32767", ""},
      {{"decode", digits}, 2, "decode needs six bytes", ""},
      {{"constants", "--base", "20", "--top", "200", "--per-degree", "0.5", "--ccw-stop", "180",
        "--cw-stop", "180", "--guard", tiny, "-o", "C.DTA"},
       0,
       "is below the smallest 6-byte real and is stored as 0",
       "Wrote C.DTA\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1].substr(0, 12));
    const Result r = hri_dta(dir_, out, c.args);
    EXPECT_EQ(r.code, c.code) << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err.substr(0, 300);
    EXPECT_EQ(file_text(out), c.printed);
  }
  EXPECT_FALSE(fs::exists(dir_ / "S.DTA"));
  EXPECT_TRUE(fs::exists(dir_ / "C.DTA"));
}

}  // namespace
