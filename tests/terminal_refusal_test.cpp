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

struct ProbeRun {
  int code = -1;
  std::string out, err;
};

// Runs the probe with the given descriptors as its standard input and
// output, collecting stdout (out_read_fd, the read end of the pipe whose
// write end out_fd is; both are closed here) and stderr.
ProbeRun run_with(int in_fd, int out_fd, int out_read_fd) {
  int err_pipe[2];
  EXPECT_EQ(::pipe(err_pipe), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  std::string path = kProbe;
  std::string mode = "show";
  char* argv[] = {path.data(), mode.data(), nullptr};
  pid_t pid = -1;
  ProbeRun r;
  EXPECT_EQ(::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(err_pipe[1]);
  ::close(out_fd);  // the child's copy is all that is left
  // Collect until both pipes close or 5 s pass, then reap (killing if needed).
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int fds[2] = {err_pipe[0], out_read_fd};
  std::string* into[2] = {&r.err, &r.out};
  while (std::chrono::steady_clock::now() < deadline && (fds[0] >= 0 || fds[1] >= 0)) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[1024];
      const ssize_t n = ::read(fds[i], buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  int st = 0;
  if (::waitpid(pid, &st, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(TerminalRefusal, InputAndOutputNoTerminal) {
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ProbeRun r = run_with(null_in, out[1], out[0]);
  ::close(null_in);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("standard input and output must be a terminal"), std::string::npos) << r.err;
}

TEST(TerminalRefusal, OutputRedirectedFromATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ProbeRun r = run_with(slave, out[1], out[0]);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("must be a terminal"), std::string::npos) << r.err;
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace hri::test
