// SPDX-License-Identifier: GPL-2.0-or-later
// LATSKO's terminal output and idle cost, measured on the real executable in
// a pseudo-terminal on the simulated interface:
//   - bytes written to the terminal per sweep value (target: at most 200,
//     only the two value lines change), beside the bytes of a full repaint
//     of the measuring screen;
//   - CPU time during the 1000 ms pauses divided by wall time (target:
//     under 1%).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "support/cpu_time.h"
#include "support/pty.h"
#include "support/rows.h"

namespace {

using namespace std::chrono_literals;
using hri::test::bin_path;
using hri::test::cpu_seconds;
using hri::test::number3;
using hri::test::PtyOptions;
using hri::test::PtySession;
using SteadyClock = std::chrono::steady_clock;

// Title, port 1, the measuring answer, and the ready key.
bool start(PtySession& s, const char* measuring) {
  if (!s.running()) {
    std::printf("latsko: cannot start: %s\n", s.error().c_str());
    return false;
  }
  if (!s.wait_for_text("* LATSKO *", 5s)) return false;
  s.send(" ");
  if (!s.wait_for_text("Lpt2 <2> ? ", 5s)) return false;
  s.send("1\r");
  if (!s.wait_for_text("k/e ? ", 5s)) return false;
  s.send(measuring);
  if (!s.wait_for_text("kun valmista", 5s)) return false;
  s.send(" ");
  return true;
}

// Value v fully drawn: the read-back row shows it and the cursor is parked.
bool wait_for_value(PtySession& s, int v) {
  return s.wait_until(
      [&] {
        return s.text_at(30, 13, 3) == number3(v) && s.cursor_col() == 79 && s.cursor_row() == 24;
      },
      5s);
}

PtyOptions sim_options() {
  PtyOptions o;
  o.env = {{"HRI_PORT", "sim"}, {"HRI_SIM", "timewarp=1"}};
  return o;
}

// Measuring mode: every key moves the sweep on by one value, so the output
// after each key is exactly one value's update.
bool bytes_per_value() {
  PtySession s(bin_path("latsko"), sim_options());
  if (!start(s, "k")) {
    std::printf("latsko bytes: the dialog did not come up\n%s\n", s.dump().c_str());
    return false;
  }
  const std::size_t at_ready = s.output().size();
  if (!wait_for_value(s, 0)) {
    std::printf("latsko bytes: value 0 not shown\n%s\n", s.dump().c_str());
    return false;
  }
  s.pump(std::chrono::milliseconds(50));
  const std::size_t repaint = s.output().size() - at_ready;

  std::vector<std::size_t> per_value;
  for (int v = 1; v <= 255; ++v) {
    const std::size_t before = s.output().size();
    s.send(" ");
    if (!wait_for_value(s, v)) {
      std::printf("latsko bytes: value %d not shown\n%s\n", v, s.dump().c_str());
      return false;
    }
    per_value.push_back(s.output().size() - before);
  }
  s.send_ctrl_c();
  s.wait_exit(5s);

  std::vector<std::size_t> sorted = per_value;
  std::sort(sorted.begin(), sorted.end());
  const double mean =
      static_cast<double>(std::accumulate(per_value.begin(), per_value.end(), std::size_t{0})) /
      static_cast<double>(per_value.size());
  const std::size_t max = sorted.back();
  std::printf(
      "latsko terminal bytes per sweep value (values 1..255): mean %.1f, median %zu, max %zu "
      "(target <= 200: %s)\n",
      mean, sorted[sorted.size() / 2], max, max <= 200 ? "met" : "NOT met");
  std::printf("latsko terminal bytes of a full repaint (measuring screen with value 0): %zu\n",
              repaint);
  return true;
}

// Without measuring mode at normal speed: the sweep waits 1000 ms per value.
bool cpu_during_pauses() {
  PtySession s(bin_path("latsko"), sim_options());
  if (!start(s, "e") || !wait_for_value(s, 0)) {
    std::printf("latsko CPU: the sweep did not start\n%s\n", s.dump().c_str());
    return false;
  }
  const double cpu0 = cpu_seconds(s.pid());
  const auto t0 = SteadyClock::now();
  const std::size_t bytes0 = s.output().size();
  while (SteadyClock::now() - t0 < 5s) s.pump(std::chrono::milliseconds(100));
  const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  const double cpu = cpu_seconds(s.pid()) - cpu0;
  const std::string shown = s.text_at(30, 13, 3);
  const std::size_t bytes = s.output().size() - bytes0;
  s.send_ctrl_c();
  s.wait_exit(5s);

  const double ratio = cpu / wall;
  std::printf(
      "latsko CPU during the 1000 ms pauses: %.3f ms CPU in %.2f s wall = %.4f%% "
      "(target < 1%%: %s)\n",
      cpu * 1e3, wall, ratio * 100.0, ratio < 0.01 ? "met" : "NOT met");
  std::printf("latsko terminal bytes in that time: %zu, value %s reached\n", bytes, shown.c_str());
  return true;
}

}  // namespace

int main() {
  bool ok = bytes_per_value();
  ok = cpu_during_pauses() && ok;
  return ok ? 0 : 1;
}
