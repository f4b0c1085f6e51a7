// The command line of the programs: --help and --version answer on standard
// output with exit code 0 before any setting is read, any terminal or port
// touched; other arguments are refused with the usage on standard error.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/pty.h"

// Runs the built programs as child processes and checks exit code, output and side effects for
// each kind of argument. Most tests go through run_piped(), which collects both outputs over
// pipes, with settings from poisoned_env() that would show up as a failure or a trace file if the
// program acted on them. The last test uses a pseudo-terminal instead, since it compares terminal
// modes. The table kPrograms drives every test, and its flags choose which checks apply to a
// program.
extern char** environ;

namespace hri {
namespace {

using namespace std::chrono_literals;
using test::bin_path;

struct PipedRun {
  // An exit code lies between 0 and 255, so -1 can't be taken for one.
  int code = -1;
  std::string out, err;
};

// The program with its standard input from /dev/null and its standard
// output and error into pipes, in the environment given.
PipedRun run_piped(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the program; the copies that adddup2 makes
  // on 1 and 2 don't carry the flag and stay open.
  EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  std::string path = bin_path(program);
  std::vector<std::string> argv_s{path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_s, so that vector must be complete before this
  // loop: a later insert could move them. The same holds for env_s and envp.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  // Settings from the tester's own shell are dropped, so HRI_ variables come from env alone; PATH
  // and the rest pass through.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "HRI_", 4) != 0) env_s.emplace_back(*e);
  env_s.insert(env_s.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  PipedRun r;
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
  // The write ends must be closed here as well: while this process holds one, read() would never
  // report the end of that pipe.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* into[2] = {&r.out, &r.err};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Both pipes are drained side by side, so the program can't block on a full error pipe while
  // only its output is being read.
  while ((fds[0] >= 0 || fds[1] >= 0) && std::chrono::steady_clock::now() < deadline) {
    // poll() skips a negative descriptor, so a pipe that has ended can keep its place in the
    // array.
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    // Waiting at most 100 ms at a time lets the loop look at the deadline again when nothing
    // arrives.
    if (::poll(p, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN once the writer has gone, and only the read that follows
      // finds the end and closes the pipe.
      if (fds[i] < 0 || (p[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buf[4096];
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
  if (pid > 0) {
    // The closing loop leaves the numbers in fds, so one that is still 0 or more means the
    // deadline passed before that pipe ended. The program is then killed, or waitpid() could wait
    // for ever.
    if (fds[0] >= 0 || fds[1] >= 0) ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Death by a signal is reported as the shell does it: SIGKILL, number 9, gives 137.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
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
    {"hri-dta", "Makes and shows the station data files", false, false},
    {"hri-rotctld", "speaking the network protocol of rotctld", false, true},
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
    // rfind() with position 0 can match only at the very start, so this checks that the help
    // begins with the usage line.
    EXPECT_EQ(r.out.rfind(std::string("Usage: ") + c.program, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.help_says), std::string::npos) << r.out;
    // Checked one way only: for a program without the flag, a mention of HRI_PORT is not held
    // against it.
    if (c.uses_port) {
      EXPECT_NE(r.out.find("HRI_PORT"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "trace")) << "a port was opened";
    if (c.dialog) {
      for (const char* var : {"HRI_PPDEV_LPT1", "HRI_PPDEV_LPT2", "HRI_SIM", "HRI_TRACE"})
        EXPECT_NE(r.out.find(var), std::string::npos) << var << "\n" << r.out;
      EXPECT_NE(r.out.find(std::string("man ") + c.program), std::string::npos) << r.out;
    }
  }
}

// hri-dta and hri-rotctld answer --version on their own branches' terms.
TEST(ProgramArguments, VersionIsThePackageVersion) {
  for (const auto& c : kPrograms) {
    if (!c.dialog) continue;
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
  const std::vector<std::vector<std::string>> wrong = {
      {"-h"}, {"x"}, {"--helpx"}, {""}, {"--help", "x"}, {"--help", "--version"}, {"-"}};
  for (const auto& c : kPrograms) {
    if (!c.dialog) continue;
    for (const auto& args : wrong) {
      SCOPED_TRACE(std::string(c.program) + " " + args.front() +
                   (args.size() > 1 ? " " + args[1] : ""));
      const test::TempDir dir("hri-args");
      const PipedRun r = run_piped(c.program, args, poisoned_env(dir));
      // A setting that was read would end the program with 2 as well, so the message checked below
      // is what shows that the argument was refused.
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      // In the two-word lines the first word is valid alone, so the second is the one to be named:
      // "--help --version" complains of "--version".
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
      // The modes are compared only after the program has ended, so the check covers what it
      // leaves behind.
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
