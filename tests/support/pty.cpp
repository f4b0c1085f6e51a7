// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>

extern char** environ;

namespace hri::test {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string bin_path(const std::string& name) { return std::string(HRI_BIN_DIR) + "/" + name; }

// Builds the environment and arguments, notes the terminal's starting modes, then forks.
// Afterwards the session either holds a child and a non-blocking master, or has error_ set and no
// pid.
PtySession::PtySession(const std::string& path, PtyOptions options)
    : vt_(options.columns, options.rows, options.latin1) {
  vt_.set_title(options.title);
  // Everything the child needs is made before the fork.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Many terminal programs prefer these two variables to the real window size, so inherited values
  // would hide the size asked for.
  env.erase("COLUMNS");
  env.erase("LINES");
  env["TERM"] = options.term;
  // The test run's own locale is replaced as well: only a value in options.env counts as given.
  if (!options.env.count("LANG")) env["LANG"] = "C.UTF-8";
  if (!options.env.count("LC_ALL")) env["LC_ALL"] = "C.UTF-8";
  for (auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers aim into env_strings, so they are taken only after it has stopped growing; a
  // later push_back could move the strings.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {path};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  // The modes a new pseudo-terminal starts with, read off a throw-away one
  // and given to the program's own: reading them off the program's terminal
  // after the fork could already see the program's raw mode.
  {
    int m = -1, sl = -1;
    if (::openpty(&m, &sl, nullptr, nullptr, &ws) == 0) {
      ::tcgetattr(sl, &initial_modes_);
      ::close(sl);
      ::close(m);
    }
  }
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &initial_modes_, &ws);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    return;
  }
  if (pid == 0) {
    // The signal mask and ignored signals survive exec, so whatever the test runner had set is
    // undone before the options are applied.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP})
      ::signal(sig, SIG_DFL);
    for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    if (!options.pending_signals.empty()) {
      sigset_t held;
      sigemptyset(&held);
      // The signals are blocked before being raised, so they stay pending and exec carries them
      // over to the program.
      for (int sig : options.pending_signals) sigaddset(&held, sig);
      ::sigprocmask(SIG_BLOCK, &held, nullptr);
      for (int sig : options.pending_signals) ::raise(sig);
    }
    // A failed chdir ends the child with 126 and a failed exec with 127; wait_exit() reports
    // either as the exit code.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = pid;
  master_.reset(master);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) kill_child();
}

bool PtySession::running() const { return pid_ > 0 && !reaped_; }

// Call only with a child not yet reaped: with pid_ at -1 the kills would go to other processes.
// forkpty makes the child leader of its own session, so -pid_ reaches its whole group, and the
// second kill reaches the child even if that group isn't set up yet.
void PtySession::kill_child() {
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int st = 0;
  if (::waitpid(pid_, &st, 0) == pid_) reaped(st);
}

// Once this has run, running() is false and no more signals are sent to a pid the system may have
// given to another process.
void PtySession::reaped(int st) {
  reaped_ = true;
  status_.exited = WIFEXITED(st);
  status_.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  status_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
}

// --- input ---

void PtySession::write_master(std::string_view bytes) {
  // A full terminal buffer is retried for up to 5 seconds, reading the program's output between
  // tries so that the two sides don't wait on each other. After that the remaining bytes are
  // dropped without notice.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty() && master_) {
    ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (Clock::now() > deadline) return;
      read_available(10);  // the program may be blocked writing to us
    } else {
      return;
    }
  }
}

void PtySession::flush_keyboard() { write_master(vt_.take_typed()); }

void PtySession::send(std::string_view bytes) { write_master(bytes); }

void PtySession::type(std::string_view text) {
  vt_.type(text);
  flush_keyboard();
}

void PtySession::send_key(Key key) {
  vt_.key(key);
  flush_keyboard();
}

void PtySession::send_signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

void PtySession::resize(int columns, int rows) {
  // The screen model changes size first, so output the program draws in answer to SIGWINCH lands
  // on a screen of the new size.
  vt_.resize(columns, rows);
  if (!master_) return;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_.get(), TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

void PtySession::hang_up() {
  if (master_) {
    // Takes in output already waiting, which could not be read after the close.
    read_available(0);
    master_.close();
  }
}

// Needs the master still open. While this descriptor is held the terminal never looks closed from
// the master side, so wait_exit() spends its full 500 ms draining. O_NOCTTY keeps it from becoming
// the test's controlling terminal.
void PtySession::hold_terminal() {
  char name[128];
  if (!master_ || ::ptsname_r(master_.get(), name, sizeof name) != 0) return;
  held_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
}

std::string PtySession::unread_input() {
  std::string unread;
  if (!held_) return unread;
  // Not canonical: every byte waiting is readable, whole lines or not.
  termios t{};
  if (::tcgetattr(held_.get(), &t) != 0) return unread;
  // This changes the terminal itself, so modes_restored() has to be asked before unread_input();
  // afterwards canonical mode is off.
  t.c_lflag &= static_cast<tcflag_t>(~ICANON);
  // With both at 0 a read returns at once when nothing is waiting, which ends the loop below.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(held_.get(), TCSANOW, &t);
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(held_.get(), buf, sizeof buf);
    if (n <= 0) break;
    unread.append(buf, static_cast<std::size_t>(n));
  }
  return unread;
}

// --- output ---

void PtySession::read_available(int timeout_ms) {
  if (!master_ || master_eof_) return;
  pollfd p{master_.get(), POLLIN, 0};
  // The timeout covers only the wait for the first bytes; the loop then reads until the
  // non-blocking master has no more.
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(master_.get(), buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
      vt_.write(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN)) master_eof_ = true;  // EIO: all slaves closed
    break;
  }
  // The screen may have replies for the program, such as to a cursor position query, and they go
  // back as if typed.
  const std::string answers = vt_.take_typed();
  if (!answers.empty() && master_) [[maybe_unused]]
    ssize_t w = ::write(master_.get(), answers.data(), answers.size());
}

// Works in slices of 20 ms and stops at the first quiet slice after output. With a silent program
// the default 50 ms takes about 60, since the third slice starts at 40.
void PtySession::pump(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t before = output_.size();
  bool got = false;
  while (Clock::now() < deadline && !master_eof_ && master_) {
    read_available(20);
    if (output_.size() != before) {
      before = output_.size();
      got = true;
    } else if (got) {
      break;  // output came and has settled
    }
  }
}

bool PtySession::wait_until(const std::function<bool()>& pred, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so the condition is checked at least once and again after the
    // last read.
    if (pred()) return true;
    if (Clock::now() >= deadline || !master_ || master_eof_) return false;  // nothing more comes
    read_available(20);
  }
}

bool PtySession::wait_for_text(std::string_view text, Duration timeout) {
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout);
}

bool PtySession::wait_for_text_at(int col, int r, std::string_view text, Duration timeout) {
  return wait_until([&] { return text_is(col, r, text); }, timeout);
}

// --- the end ---

ExitStatus PtySession::wait_exit(Duration timeout) {
  // A session that never started gives the default status, code -1. A second call after the end
  // skips the wait and returns the saved status.
  if (pid_ <= 0) return status_;
  const auto deadline = Clock::now() + timeout;
  while (!reaped_) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped(st);
      break;
    }
    // Checked after waitpid, so a child that has just ended still counts as ended by itself. A
    // killed one shows signal SIGKILL along with timed_out, and its last output is not drained.
    if (Clock::now() >= deadline) {
      kill_child();
      status_.timed_out = true;
      return status_;
    }
    if (master_ && !master_eof_) {
      // Reading while waiting keeps the program from blocking on a full terminal and so never
      // ending.
      read_available(10);
    } else {
      // With the master closed or at its end read_available() returns at once, so a short sleep
      // keeps this loop from spinning.
      std::this_thread::sleep_for(Duration(5));
    }
  }
  // What was written before the end is still in the terminal's buffer.
  const auto drain_until = Clock::now() + Duration(500);
  while (master_ && !master_eof_ && Clock::now() < drain_until) read_available(20);
  return status_;
}

std::optional<termios> PtySession::modes() const {
  if (!master_) return std::nullopt;
  termios t{};
  if (::tcgetattr(master_.get(), &t) != 0) return std::nullopt;
  return t;
}

bool PtySession::modes_restored() const {
  // After hang_up() there are no modes to read, and the answer is false.
  auto t = modes();
  if (!t) return false;
  // The control characters too: Ctrl-Z (VSUSP) is the shell's again.
  return (t->c_lflag & ECHO) && (t->c_lflag & ICANON) && t->c_lflag == initial_modes_.c_lflag &&
         t->c_iflag == initial_modes_.c_iflag && t->c_oflag == initial_modes_.c_oflag &&
         std::equal(std::begin(t->c_cc), std::end(t->c_cc), std::begin(initial_modes_.c_cc));
}

}  // namespace hri::test
