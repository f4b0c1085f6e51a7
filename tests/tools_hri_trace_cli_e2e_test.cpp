// SPDX-License-Identifier: GPL-2.0-or-later
// hri-trace as a command: exit codes, messages, and output that appears
// whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "support/commands.h"
#include "support/files.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using test::run_command;
using test::TempDir;

const std::string kBin = std::string(HRI_BIN_DIR) + "/hri-trace";

const char* const kOneWrite =
    "0.000010 in 0x37a 0x04\n"
    "0.000011 out 0x37a 0x0c\n"
    "0.000012 out 0x378 0x41\n"
    "0.000013 in 0x37a 0x0c\n"
    "0.000014 out 0x37a 0x0d\n"
    "0.000015 out 0x37a 0x0c\n";

void write_text(const fs::path& file, const std::string& text) {
  test::write_file(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HriTraceCli, HelpAndVersion) {
  const auto help = run_command({kBin, "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: hri-trace vcd TRACE", 0), 0u) << help.out;
  const auto version = run_command({kBin, "--version"});
  EXPECT_EQ(version.code, 0);
  ASSERT_GT(version.out.size(), 11u);
  EXPECT_EQ(version.out.substr(0, 10), "hri-trace ");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.out[10]))) << version.out;
  // Neither counts as given when it can't be written: the code of a command
  // line not answered.
  for (const char* arg : {"--help", "--version"}) {
    const auto full = run_command({"sh", "-c", std::string(kBin) + " " + arg + " >/dev/full"});
    EXPECT_EQ(full.code, 2) << arg;
    EXPECT_NE(full.err.find("hri-trace: can't write to standard output: "), std::string::npos)
        << arg << ": " << full.err;
  }
}

TEST(HriTraceCli, UsageErrorsExitWith2AndSayWhat) {
  const TempDir dir("hri-trace-cli");
  const std::string trace = (dir / "t.txt").string();
  write_text(trace, kOneWrite);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"draw", trace}, "unknown command draw"},
      {{"vcd"}, "vcd needs the trace file"},
      {{"check", trace, trace}, "too many operands"},
      {{"check", trace, "-o", "x.vcd"}, "check takes no -o"},
      {{"vcd", trace, "-o"}, "option -o needs a value"},
      {{"vcd", trace, "--colour"}, "unknown option --colour"},
      {{"vcd", "-"}, "vcd from standard input needs -o"},
      {{"check", trace, "--gtkw"}, "check takes no -o, --gtkw or --force"},
      {{"vcd", trace, "--gtkw", "-o", "-"}, "--gtkw needs the VCD in a file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{kBin};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = run_command(argv, dir.str());
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.err.rfind(std::string("hri-trace: ") + c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST(HriTraceCli, MalformedLineWritesNothing) {
  const TempDir dir("hri-trace-cli");
  // A long good start, so that the VCD has been partly written when line
  // 3001 turns out wrong.
  std::string text;
  for (int i = 0; i < 500; ++i) text += kOneWrite;
  text += "0.000016 out 0x37a 0xzz\n";
  write_text(dir / "t.txt", text);
  const auto r = run_command({kBin, "vcd", "t.txt", "-o", "t.vcd"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("hri-trace: t.txt:3001: not a trace line", 0), 0u) << r.err;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST(HriTraceCli, VcdBesideTheTraceAndNeverOverAnExistingFileUnlessForced) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "t.txt", kOneWrite);
  auto r = run_command({kBin, "vcd", "t.txt"}, dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> vcd = test::lines_of(dir / "t.vcd");
  ASSERT_FALSE(vcd.empty());
  EXPECT_EQ(vcd[0], "$version");

  write_text(dir / "t.vcd", "mine\n");
  r = run_command({kBin, "vcd", "t.txt"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "hri-trace: t.vcd exists; give --force to replace it\n");
  EXPECT_EQ(test::lines_of(dir / "t.vcd"), std::vector<std::string>{"mine"});
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"t.txt", "t.vcd"}));

  r = run_command({kBin, "vcd", "--force", "t.txt"}, dir.str());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::lines_of(dir / "t.vcd"), vcd);
}

// The save file goes beside the VCD, named after it, with the paths of both;
// like the VCD it never replaces a file without --force, and one that may
// not be written stops the VCD too.
TEST(HriTraceCli, SaveFileBesideTheVcdAndNeverOverAnExistingOneUnlessForced) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "t.txt", kOneWrite);
  fs::create_directory(dir / "out");
  auto r = run_command({kBin, "vcd", "--gtkw", "t.txt", "-o", "out/x.vcd"}, dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(files_in(dir / "out"), (std::vector<std::string>{"x.gtkw", "x.vcd"}));
  const std::vector<std::string> gtkw = test::lines_of(dir / "out" / "x.gtkw");
  const std::string out = fs::canonical(dir / "out").string();
  EXPECT_NE(std::find(gtkw.begin(), gtkw.end(), "[dumpfile] \"" + out + "/x.vcd\""), gtkw.end());
  EXPECT_NE(std::find(gtkw.begin(), gtkw.end(), "[savefile] \"" + out + "/x.gtkw\""), gtkw.end());

  write_text(dir / "out" / "x.gtkw", "mine\n");
  fs::remove(dir / "out" / "x.vcd");
  r = run_command({kBin, "vcd", "--gtkw", "t.txt", "-o", "out/x.vcd"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "hri-trace: out/x.gtkw exists; give --force to replace it\n");
  EXPECT_EQ(files_in(dir / "out"), std::vector<std::string>{"x.gtkw"});
  r = run_command({kBin, "vcd", "--gtkw", "--force", "t.txt", "-o", "out/x.vcd"}, dir.str());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::lines_of(dir / "out" / "x.gtkw"), gtkw);

  // A trace named like the save file is never written over.
  write_text(dir / "t.gtkw", kOneWrite);
  r = run_command({kBin, "vcd", "--gtkw", "--force", "t.gtkw"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "hri-trace: the save file would replace the trace t.gtkw; give -o\n");
  EXPECT_EQ(test::lines_of(dir / "t.gtkw"), test::lines_of(dir / "t.txt"));
  EXPECT_FALSE(fs::exists(dir / "t.vcd"));
}

TEST(HriTraceCli, CheckExitsWith1OnAViolationAnd1ForAMissingFile) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "good.txt", kOneWrite);
  // The strobe never comes down.
  std::string bad = kOneWrite;
  bad.erase(bad.rfind("0.000015"));
  write_text(dir / "bad.txt", bad);
  auto r = run_command({kBin, "check", "good.txt"}, dir.str());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("0.000014 LPT1 direction card latched 0x41 (65)\n", 0), 0u) << r.out;
  r = run_command({kBin, "check", "bad.txt"}, dir.str());
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("violation at line 5: the strobe raised here is still high"),
            std::string::npos)
      << r.out;
  r = run_command({kBin, "check", "none.txt"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "hri-trace: cannot open none.txt: No such file or directory\n");
  // A line with no end is refused, not read for ever.
  r = run_command({"timeout", "10", kBin, "check", "/dev/zero"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("hri-trace: /dev/zero:1: not a trace line", 0), 0u) << r.err;
}

// A directory, device or pipe named by -o is left as it is, even with
// --force, and nothing is left beside it.
TEST(HriTraceCli, OutputNamingADirectoryOrADeviceIsNeverReplaced) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "t.txt", kOneWrite);
  fs::create_directory(dir / "sub");
  fs::create_symlink("t.txt", dir / "to-trace");
  fs::create_symlink("/dev/null", dir / "to-null");
  fs::create_symlink("sub", dir / "to-sub");
  const struct {
    const char* target;
    const char* message;
  } cases[] = {
      {"sub", "hri-trace: sub is a directory: give the name of the file to write\n"},
      {"/dev/null",
       "hri-trace: /dev/null is not a regular file: give the name of the file to write\n"},
      {"to-trace",
       "hri-trace: to-trace is a symbolic link to t.txt: give the name of the file "
       "itself\n"},
      {"to-null",
       "hri-trace: to-null is a symbolic link to /dev/null, not a regular file: give the name "
       "of the file to write\n"},
      {"to-sub",
       "hri-trace: to-sub is a symbolic link to sub, a directory: give the name of the file to "
       "write\n"},
  };
  for (const auto& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.target) + (force ? " --force" : ""));
      std::vector<std::string> argv{kBin, "vcd", "t.txt", "-o", c.target};
      if (force) argv.push_back("--force");
      const auto r = run_command(argv, dir.str());
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, c.message);
    }
  }
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_TRUE(fs::is_empty(dir / "sub"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(test::text_of(dir / "t.txt"), kOneWrite);
  EXPECT_EQ(files_in(dir.path()),
            (std::vector<std::string>{"sub", "t.txt", "to-null", "to-sub", "to-trace"}));
}

// Standard output named as a file is standard output, as "-" is: the VCD
// goes there, --force or not, and the link is left as it is; so is a link
// that leads there, however it is spelt.
TEST(HriTraceCli, OutputNamingStandardOutputIsStandardOutput) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "t.txt", kOneWrite);
  fs::create_directory(dir / "links");
  fs::create_symlink("/dev/stdout", dir / "links/mine");
  fs::create_symlink("mine", dir / "links/chain");
  fs::create_symlink("/dev/fd", dir / "links/fd");
  const auto dash = run_command({kBin, "vcd", "t.txt", "-o", "-"}, dir.str());
  ASSERT_EQ(dash.code, 0) << dash.err;
  for (const char* name :
       {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev//stdout", "/dev/./stdout",
        "links/mine", "links/chain", "./links/chain", "links/fd/1"}) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(name) + (force ? " --force" : ""));
      std::vector<std::string> argv{kBin, "vcd", "t.txt", "-o", name};
      if (force) argv.push_back("--force");
      const auto r = run_command(argv, dir.str());
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, dash.out);
    }
  }
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  EXPECT_EQ(fs::read_symlink(dir / "links/mine"), "/dev/stdout");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"links", "t.txt"}));
  EXPECT_EQ(files_in(dir / "links"), (std::vector<std::string>{"chain", "fd", "mine"}));
}

// What was asked for on standard output and never reached it (a full disk)
// is a file not written: exit code 1, said on standard error; the help's
// and the version's code 2 is pinned above.
TEST(HriTraceCli, AResultThatCannotBeWrittenEndsWithCode1) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "t.txt", kOneWrite);
  fs::create_symlink("/dev/stdout", dir / "mine");
  for (const char* args :
       {"vcd t.txt -o -", "vcd t.txt -o /dev/stdout", "vcd t.txt -o mine", "check t.txt"}) {
    SCOPED_TRACE(args);
    const auto r = run_command({"sh", "-c", kBin + " " + args + " >/dev/full"}, dir.str());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("hri-trace: can't write to standard output: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // that line alone
  }
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"mine", "t.txt"}));
}

// A VCD killed half-way leaves nothing behind: hri-trace reads its trace from
// a pipe that the test keeps open, so that it waits there with its new file
// open; the signal sent, it ends by that signal with neither a temporary
// file nor the VCD left (after SIGKILL, where the file system has unnamed
// files).
TEST(HriTraceCli, AKilledVcdLeavesNoTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    const TempDir dir("hri-trace-cli");
    int trace_pipe[2];
    ASSERT_EQ(::pipe2(trace_pipe, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      ::dup2(trace_pipe[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const char* argv[] = {kBin.c_str(), "vcd", "-", "-o", "t.vcd", nullptr};
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(trace_pipe[0]);
    ASSERT_TRUE(write_all(trace_pipe[1], kOneWrite));
    // Wait (bounded) for the new file to be open: a descriptor of the
    // program's that leads into the directory.
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto writing = [&] {
      std::error_code ec;
      for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path to = fs::read_symlink(it->path(), ec);
        if (!ec && to.string().rfind(dir.str() + "/", 0) == 0) return true;
      }
      return false;
    };
    for (int i = 0; i < 1000 && !writing(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(writing());
    const bool unnamed = files_in(dir.path()).empty();

    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(trace_pipe[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    if (sig != SIGKILL || unnamed) {
      EXPECT_TRUE(files_in(dir.path()).empty()) << files_in(dir.path())[0];
    }
  }
}

}  // namespace
}  // namespace hri
