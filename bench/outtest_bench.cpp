// LATSKO's terminal output and idle cost, measured on the real executable in
// a pseudo-terminal on the simulated interface:
//   - bytes written to the terminal per sweep value (target: at most 200,
//     only the two value lines change), beside the bytes of a full repaint
//     of the measuring screen;
//   - CPU time during the 1000 ms pauses divided by wall time (target:
//     under 1%).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Child spawn_latsko(const std::string& sim) {
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  Child c;
  c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
  if (c.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (c.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("HRI_PORT", "sim", 1);
    setenv("HRI_SIM", sim.c_str(), 1);
    unsetenv("HRI_TRACE");
    const std::string exe = std::string(HRI_BIN_DIR) + "/latsko";
    execl(exe.c_str(), "latsko", static_cast<char*>(nullptr));
    std::perror("exec latsko");
    _exit(127);
  }
  return c;
}

// Reads until the program has been quiet for quiet_ms; gives the byte count.
std::size_t drain(const Child& c, int quiet_ms) {
  std::size_t total = 0;
  char buf[4096];
  for (;;) {
    pollfd p{c.fd, POLLIN, 0};
    int r = poll(&p, 1, quiet_ms);
    if (r <= 0) return total;
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
}

void send(const Child& c, const std::string& keys) {
  if (write(c.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::perror("write to pty");
    std::exit(1);
  }
}

void finish(Child& c) {
  send(c, "\x03");  // Ctrl-C: Ctrl-Break, ends the program
  drain(c, 200);
  int status = 0;
  if (waitpid(c.pid, &status, WNOHANG) == 0) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, &status, 0);
  }
  close(c.fd);
  c.pid = -1;
}

// CPU time of a process in seconds: run time from schedstat (ns), else
// utime + stime from stat (clock ticks).
double cpu_seconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close_paren = line.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string f;
  for (char ch : line.substr(close_paren + 2)) {
    if (ch == ' ') {
      fields.push_back(f);
      f.clear();
    } else {
      f += ch;
    }
  }
  // Fields from "state" on: utime is the 12th, stime the 13th.
  if (fields.size() < 13) return 0;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// Measuring mode: every key moves the sweep on by one value, so the output
// after each key is exactly one value's update.
bool bytes_per_value() {
  Child c = spawn_latsko("timewarp=1");
  drain(c, 300);                 // title screen
  send(c, " ");
  drain(c, 100);                 // port choice
  send(c, "1\r");
  drain(c, 100);
  send(c, "k");                  // measuring mode
  drain(c, 100);
  send(c, " ");                  // ready: measuring screen and value 0
  const std::size_t repaint = drain(c, 200);

  std::vector<std::size_t> per_value;
  for (int v = 1; v <= 255; ++v) {
    send(c, " ");
    per_value.push_back(drain(c, 30));
  }
  finish(c);

  if (per_value.empty() || repaint == 0) {
    std::printf("latsko bytes: no output measured\n");
    return false;
  }
  std::vector<std::size_t> sorted = per_value;
  std::sort(sorted.begin(), sorted.end());
  const double mean = static_cast<double>(std::accumulate(per_value.begin(), per_value.end(),
                                                          std::size_t{0})) /
                      static_cast<double>(per_value.size());
  const std::size_t max = sorted.back();
  std::printf("latsko terminal bytes per sweep value: mean %.1f, median %zu, max %zu (target <= 200: %s)\n",
              mean, sorted[sorted.size() / 2], max, max <= 200 ? "met" : "NOT met");
  std::printf("latsko terminal bytes of a full repaint (measuring screen with value 0): %zu\n",
              repaint);
  return true;
}

// Without measuring mode at normal speed: the sweep sleeps 1000 ms per value.
bool cpu_during_pauses() {
  Child c = spawn_latsko("timewarp=1");
  drain(c, 300);
  send(c, " ");
  drain(c, 100);
  send(c, "1\r");
  drain(c, 100);
  send(c, "e");                  // no measuring: 1000 ms per value
  drain(c, 100);
  send(c, " ");
  drain(c, 300);                 // measuring screen and value 0 drawn

  const double cpu0 = cpu_seconds(c.pid);
  const auto t0 = Clock::now();
  std::size_t bytes = 0;
  while (Clock::now() - t0 < std::chrono::seconds(5)) bytes += drain(c, 50);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = cpu_seconds(c.pid) - cpu0;
  finish(c);

  const double ratio = cpu / wall;
  std::printf("latsko CPU during 1000 ms pauses: %.3f ms CPU in %.2f s wall = %.4f%% (target < 1%%: %s)\n",
              cpu * 1e3, wall, ratio * 100.0, ratio < 0.01 ? "met" : "NOT met");
  std::printf("latsko terminal bytes in that time: %zu (about %.0f values shown)\n", bytes, wall);
  return true;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  bool ok = bytes_per_value();
  ok = cpu_during_pauses() && ok;
  return ok ? 0 : 1;
}
