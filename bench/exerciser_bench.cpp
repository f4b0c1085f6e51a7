// SPDX-License-Identifier: GPL-2.0-or-later
// How much of a processor ROTAKO takes while it waits: the real program in a
// pseudo-terminal on the simulated interface and the real clock, first in
// the detection wait with sweep inhibit reading 1, then in a control cycle's
// wait for a slow rotor.  Its CPU time (from /proc) over the wall time of a
// few seconds of each wait is printed; a program that sleeps stays far
// below 1%.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cpu_time.h"
#include "support/files.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string rotako_path() { return std::string(HRI_BIN_DIR) + "/rotako"; }

class Rotako {
 public:
  Rotako(const std::filesystem::path& dir, const std::string& sim) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("HRI_PORT", "sim", 1);
      setenv("HRI_SIM", sim.c_str(), 1);
      unsetenv("HRI_TRACE");
      const std::string path = rotako_path();
      execl(path.c_str(), "rotako", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
  }
  ~Rotako() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
  }

  void send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) std::perror("write");
  }
  // Reads what the program writes for the given time.
  void drain(Clock::duration d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (poll(&p, 1, static_cast<int>(left.count()) + 1) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return;
        output_.append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  // Until text shows in the output written after `from`; false on timeout.
  bool wait_for(const std::string& text, std::size_t from = 0, Clock::duration limit = 10s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (output_.find(text, from) != std::string::npos) return true;
      drain(20ms);
    }
    return false;
  }
  std::size_t output_size() const { return output_.size(); }

  // CPU time over wall time while the program runs on for d.
  double cpu_share(Clock::duration d, double& cpu, double& wall) {
    const double cpu0 = hri::test::cpu_seconds(pid_);
    const auto t0 = Clock::now();
    drain(d);
    cpu = hri::test::cpu_seconds(pid_) - cpu0;
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return cpu / wall;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

bool report(const char* what, Rotako& r, Clock::duration window) {
  double cpu = 0, wall = 0;
  const double share = r.cpu_share(window, cpu, wall);
  std::printf("%-48s CPU %8.3f ms over %7.1f ms wall = %6.3f%%  (%s 1%%)\n", what, cpu * 1e3,
              wall * 1e3, share * 100, share < 0.01 ? "under" : "NOT under");
  return share < 0.01;
}

}  // namespace

int main() {
  const hri::test::TempDir dir("exerciser_bench");
  hri::test::write_station_files(dir.path());
  constexpr auto kWindow = 4s;
  bool ok = true;

  {
    // Sweep inhibit reads 1: the detection wait never ends.
    Rotako r(dir.path(), "inhibit=1");
    if (!r.wait_for("AZ-SUUNTAVAKIOT")) return std::fprintf(stderr, "no constants screen\n"), 1;
    r.send(" ");
    if (!r.wait_for("ROTAKO")) return std::fprintf(stderr, "no title screen\n"), 1;
    r.send(" ");
    if (!r.wait_for("Kytke Az-automaattiohjaus"))
      return std::fprintf(stderr, "no detection wait\n"), 1;
    ok &= report("detection wait, sweep inhibit 1:", r, kWindow);
  }
  {
    // A rotor turning half a unit a second: the cycle for 90 degrees waits
    // for a minute and more.
    Rotako r(dir.path(), "speed=0.5,position=110");
    if (!r.wait_for("AZ-SUUNTAVAKIOT")) return std::fprintf(stderr, "no constants screen\n"), 1;
    r.send(" ");
    if (!r.wait_for("ROTAKO")) return std::fprintf(stderr, "no title screen\n"), 1;
    r.send(" ");
    if (!r.wait_for("Ohjauksen aloitussuunta", 0, 30s))
      return std::fprintf(stderr, "no sweep question\n"), 1;
    r.send("90\r0\r0\r");
    if (!r.wait_for("Muutetaan k/e")) return std::fprintf(stderr, "no correction question\n"), 1;
    const std::size_t mark = r.output_size();
    r.send("e");
    if (!r.wait_for("Muuttuu", mark)) return std::fprintf(stderr, "no control cycle\n"), 1;
    ok &= report("control cycle's wait for control ready:", r, kWindow);
  }

  std::printf("%s\n",
              ok ? "ROTAKO sleeps while it waits." : "ROTAKO takes 1% or more while it waits.");
  return 0;
}
