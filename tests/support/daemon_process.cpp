// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/daemon_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace hri::test {

namespace {
using Clock = std::chrono::steady_clock;

// Runs a daemon as a child process and talks to it over loopback TCP, with helpers to count log
// text, pick a port and run other programs. The child's stderr goes into a pipe, and read_log
// moves it into log_, which wait_for_log and port search; so log_ grows just while a method that
// reads the pipe runs. Waits go in short steps up to kDaemonPatience. TcpClient gathers received
// bytes in buf_; read_lines and read_until cut their answers from its front and leave the rest for
// the next call.
[[noreturn]] void exec_argv(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}
}  // namespace

DaemonProcess::DaemonProcess(const DaemonLaunch& launch) {
  int pipe_fds[2];
  // Both ends close on exec, but the copy dup2 puts on descriptor 2 doesn't inherit that flag, so
  // the daemon keeps it as its stderr.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (launch.log_pipe_bytes > 0) ::fcntl(pipe_fds[0], F_SETPIPE_SZ, launch.log_pipe_bytes);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipe_fds[1], 2);
    if (launch.open_files != 0) {
      const rlimit limit{launch.open_files, launch.open_files};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::setenv("HRI_PORT", "sim", 1);
    ::setenv("HRI_SIM", launch.sim.c_str(), 1);
    if (launch.trace.empty())
      ::unsetenv("HRI_TRACE");
    else
      ::setenv("HRI_TRACE", launch.trace.c_str(), 1);
    // Set after the three HRI_ variables above, so an entry in env can replace them.
    for (const auto& [name, value] : launch.env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> args = {launch.exe};
    if (launch.default_args) {
      args.insert(args.end(), {"-t", "0"});
      if (!launch.dir.empty()) args.insert(args.end(), {"--dir", launch.dir.string()});
    }
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    if (launch.in_child) launch.in_child();
    exec_argv(args);
  }
  log_fd_.reset(pipe_fds[0]);
  // While a write end stays open in this process, the pipe can't reach end of file when the child
  // exits.
  UniqueFd(pipe_fds[1]).close();  // the child's end
}

DaemonProcess::~DaemonProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// With a timeout above 0, a poll that finds nothing returns true, so a waiting caller goes on
// until its deadline. With 0 it returns false, which ends the loops that drain the pipe. End of
// file and read errors return false in both cases.
bool DaemonProcess::read_log(int timeout_ms) {
  pollfd p{log_fd_.get(), POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return timeout_ms > 0;
  char buf[4096];
  const ssize_t n = ::read(log_fd_.get(), buf, sizeof buf);
  if (n <= 0) return false;
  log_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool DaemonProcess::wait_for_log(const std::string& text, std::size_t from) {
  const auto deadline = Clock::now() + kDaemonPatience;
  // The search comes before the first read, so text already in log_ is found at once, even after
  // the daemon has ended.
  while (log_.find(text, from) == std::string::npos) {
    if (Clock::now() > deadline || !read_log(100)) return false;
  }
  return true;
}

int DaemonProcess::port(const std::string& key, const std::string& ready) {
  // Once found, port_ is kept: a later call returns it without a look at key or ready.
  if (port_ == 0 && wait_for_log(ready) && wait_for_log(key)) {
    const std::size_t at = log_.find(key);
    // atoi stops at the first character that isn't a digit: after the key, "4533\n" gives 4533.
    port_ = std::atoi(log_.c_str() + at + key.size());
  }
  return port_;
}

int DaemonProcess::stop() {
  if (pid_ > 0) ::kill(pid_, SIGTERM);
  return wait_exit();
}

int DaemonProcess::wait_exit() {
  const auto deadline = Clock::now() + kDaemonPatience;
  while (pid_ > 0 && Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped and its pid may be used again by the system; -1 keeps stop() and the
      // destructor from signalling a stranger.
      pid_ = -1;
      // The pipe outlives the child, so its last lines are taken here before the exit code is
      // returned.
      while (read_log(0)) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Taking the log during the wait also keeps a daemon that prints much on its way out from
    // blocking on a full pipe.
    read_log(20);
  }
  return -1;
}

bool DaemonProcess::running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

const std::string& DaemonProcess::log(bool read_now) {
  if (read_now)
    while (read_log(0)) {
    }
  return log_;
}

TcpClient::TcpClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  const int one = 1;
  ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TcpClient::send(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE, which would end
    // the test program. send may take just part of the text, hence the loop.
    const ssize_t n = ::send(fd_.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool TcpClient::fill(int timeout_ms) {
  pollfd p{fd_.get(), POLLIN, 0};
  // Nothing within the timeout still counts as true, so the callers loop on to their own deadline;
  // false means the connection ended or failed.
  if (::poll(&p, 1, timeout_ms) <= 0) return true;
  char b[4096];
  const ssize_t n = ::recv(fd_.get(), b, sizeof b, 0);
  if (n <= 0) return false;
  buf_.append(b, static_cast<std::size_t>(n));
  return true;
}

std::string TcpClient::read_lines(int lines) {
  const auto deadline = Clock::now() + kDaemonPatience;
  while (static_cast<int>(std::count(buf_.begin(), buf_.end(), '\n')) < lines &&
         Clock::now() < deadline) {
    if (!fill(100)) break;
  }
  // end moves just past each line end: for "a\nb\nc" and 2 lines it goes to 2, then 4, and "c"
  // stays in buf_. With too few line ends, all of buf_ is taken.
  std::size_t end = 0;
  for (int i = 0; i < lines; ++i) {
    const std::size_t nl = buf_.find('\n', end);
    if (nl == std::string::npos) {
      end = buf_.size();
      break;
    }
    end = nl + 1;
  }
  std::string out = buf_.substr(0, end);
  buf_.erase(0, end);
  return out;
}

std::string TcpClient::read_until(const std::string& text) {
  const auto deadline = Clock::now() + kDaemonPatience;
  std::size_t at;
  // The search runs again after each fill and before the deadline is tested, so text that came
  // with the last bytes is still found.
  while ((at = buf_.find(text)) == std::string::npos && Clock::now() < deadline) {
    if (!fill(100)) break;
  }
  const std::size_t end = at == std::string::npos ? buf_.size() : at + text.size();
  std::string out = buf_.substr(0, end);
  buf_.erase(0, end);
  return out;
}

std::string TcpClient::ask(const std::string& line, int answer_lines) {
  send(line);
  return read_lines(answer_lines);
}

std::string TcpClient::read_once() {
  if (!buf_.empty()) return std::exchange(buf_, {});
  pollfd p{fd_.get(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(kDaemonPatience.count() * 1000)) <= 0) return {};
  char b[4096];
  const ssize_t n = ::recv(fd_.get(), b, sizeof b, 0);
  return n > 0 ? std::string(b, static_cast<std::size_t>(n)) : std::string();
}

bool TcpClient::closed_by_peer() {
  const auto deadline = Clock::now() + kDaemonPatience;
  while (Clock::now() < deadline) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char c;
      const ssize_t n = ::recv(fd_.get(), &c, 1, 0);
      // A reset or other error counts as closed too; bytes that arrive before the close are kept
      // in buf_.
      if (n <= 0) return true;
      buf_ += c;
    }
  }
  return false;
}

UniqueFd connect_to(int port, in_addr_t to, in_addr_t from, int receive_buffer) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Set before connect because TCP settles its window scale in the handshake.
  if (receive_buffer > 0)
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (from != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = from;
    // local's port is 0, so the kernel picks one and just the address is fixed.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return {};
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = to;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool peer_has_closed(int fd) {
  char b[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
    if (n == 0) return true;
    // These errors mean an open connection with nothing to read now, or an interrupted call;
    // others, such as a reset, count as closed.
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // at skips the whole match, so "aa" in "aaaa" counts 2, not 3.
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

int free_loopback_port() {
  const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Bound to port 0, the socket gets a port from the kernel, read back here. It closes on return,
  // so another process may take the port before the caller does.
  socklen_t len = sizeof a;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    // An empty entry in PATH stands for the current directory.
    const std::filesystem::path p = std::filesystem::path(d.empty() ? "." : d) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    exec_argv(argv);
  }
  const UniqueFd out(out_pipe[0]);
  UniqueFd(out_pipe[1]).close();  // the child's end
  ProgramResult r;
  char buf[4096];
  ssize_t n;
  // Reads to end of file before waitpid: a child that prints more than the pipe holds would
  // otherwise block, and the wait would never end.
  while ((n = ::read(out.get(), buf, sizeof buf)) > 0)
    r.out.append(buf, static_cast<std::size_t>(n));
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace hri::test
