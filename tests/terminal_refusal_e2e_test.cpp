// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal back end refuses what it cannot draw on: a terminal smaller
// than 80x25, standard input or output that is no terminal, an unknown
// terminal type.  Each gives a clear message on stderr and exit code 2 and
// draws nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/unique_fd.h"
#include "support/files.h"
#include "support/pty.h"

extern char** environ;

namespace hri::test {
namespace {

using namespace std::chrono_literals;

const std::string kProbe = bin_path("hri-term-probe");

TEST(TerminalRefusal, TooSmallTerminal) {
  struct Size {
    int cols, rows;
  };
  for (Size z : {Size{79, 25}, Size{80, 24}, Size{40, 12}}) {
    SCOPED_TRACE(std::to_string(z.cols) + "x" + std::to_string(z.rows));
    PtyOptions o;
    o.columns = z.cols;
    o.rows = z.rows;
    o.args = {"show"};
    PtySession s(kProbe, o);
    const ExitStatus e = s.wait_exit(5s);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 2);
    const std::string size = std::to_string(z.cols) + "x" + std::to_string(z.rows);
    EXPECT_NE(s.output().find("the terminal is " + size), std::string::npos) << s.output();
    EXPECT_NE(s.output().find("80 columns by 25 rows"), std::string::npos) << s.output();
    EXPECT_NE(s.output().find("start xterm -geometry 80x25"), std::string::npos) << s.output();
    // Only the message: no control sequence, no title, modes untouched.
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    EXPECT_TRUE(s.title().empty());
    EXPECT_TRUE(s.modes_restored());
  }
}

TEST(TerminalRefusal, UnknownTerminalType) {
  PtyOptions o;
  o.term = "no-such-terminal";
  o.args = {"show"};
  PtySession s(kProbe, o);
  const ExitStatus e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 2);
  EXPECT_NE(s.output().find("unknown terminal type 'no-such-terminal'"), std::string::npos)
      << s.output();
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
  EXPECT_TRUE(s.modes_restored());
}

// A program that refuses the terminal leaves the port trace of an earlier
// run as it was: a VCD trace is written afresh when opened.
TEST(TerminalRefusal, TraceOfAnEarlierRunKept) {
  TempDir dir("hri-refusal");
  write_station_files(dir.path());
  for (const char* name : {"run.vcd", "run.txt"}) {
    SCOPED_TRACE(name);
    const std::string earlier = "the trace of an earlier run\n";
    write_file(dir / name, {reinterpret_cast<const std::uint8_t*>(earlier.data()), earlier.size()});
    PtyOptions o;
    o.columns = 79;
    o.cwd = dir.str();
    o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", (dir / name).string()}};
    PtySession s(bin_path("rotako"), o);
    const ExitStatus e = s.wait_exit(5s);
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(s.output().find("the terminal is 79x25"), std::string::npos) << s.output();
    EXPECT_EQ(text_of(dir / name), earlier);
  }
}

struct ProbeRun {
  int code = -1;
  std::string out, err;
};

// A pipe, both ends owned.
struct Pipe {
  UniqueFd read, write;
};

Pipe make_pipe() {
  int fds[2] = {-1, -1};
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Runs the probe with in_fd as its standard input and the write end of out
// as its standard output, collecting stdout and stderr.
ProbeRun run_with(int in_fd, Pipe out) {
  Pipe err = make_pipe();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  posix_spawn_file_actions_adddup2(&fa, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, err.write.get(), 2);
  std::string path = kProbe;
  std::string mode = "show";
  char* argv[] = {path.data(), mode.data(), nullptr};
  pid_t pid = -1;
  ProbeRun r;
  EXPECT_EQ(::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // The child's copies are all that is left of the write ends.
  err.write.close();
  out.write.close();
  // Collect until both pipes close or 5 s pass, then reap (killing if needed).
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  UniqueFd* fds[2] = {&err.read, &out.read};
  std::string* into[2] = {&r.err, &r.out};
  while (std::chrono::steady_clock::now() < deadline && (*fds[0] || *fds[1])) {
    pollfd p[2] = {{fds[0]->get(), POLLIN, 0}, {fds[1]->get(), POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!*fds[i] || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[1024];
      const ssize_t n = ::read(fds[i]->get(), buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        fds[i]->close();
      }
    }
  }
  int st = 0;
  if (::waitpid(pid, &st, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(TerminalRefusal, InputAndOutputNoTerminal) {
  const UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ProbeRun r = run_with(null_in.get(), make_pipe());
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("standard input and output must be a terminal"), std::string::npos) << r.err;
}

TEST(TerminalRefusal, OutputRedirectedFromATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const UniqueFd master_fd(master), slave_fd(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ProbeRun r = run_with(slave, make_pipe());
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("must be a terminal"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hri::test
