// SPDX-License-Identifier: GPL-2.0-or-later
// hri-calibrate's jog screen while the rotor turns, measured on the real
// program in a pseudo-terminal on the simulated interface and the real
// clock:
//   - from a key sent to the new control number on the screen (target: within
//     one frame, 1/60 s): the status is read between key waits, so no wait
//     for the rotor stands in the way;
//   - the program's CPU time over the wall time while the rotor turns
//     (target: under 1 %): it waits for the rotor with no busy loop.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/cpu_time.h"
#include "support/files.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hri::test::Key;
using hri::test::PtySession;

constexpr double kFrameMs = 1000.0 / 60;

}  // namespace

int main() {
  const hri::test::TempDir dir("calibrate_bench");
  hri::test::PtyOptions o;
  o.cwd = dir.str();
  // A rotor turning one unit a second: from 20 to 250 it takes minutes.
  o.env = {{"HRI_PORT", "sim"}, {"HRI_SIM", "position=20,speed=1"}};
  PtySession s(hri::test::bin_path("hri-calibrate"), o);
  if (!s.wait_for_text("or 2 (LPT2)?", 5s)) {
    std::fprintf(stderr, "calibrate_bench: no port question\n%s", s.dump().c_str());
    return 1;
  }
  s.send("1");
  if (!s.wait_for_text("Control number latched:", 10s)) {
    std::fprintf(stderr, "calibrate_bench: no jog screen\n%s", s.dump().c_str());
    return 1;
  }
  s.send("N200\r");
  if (!s.wait_for_text("Moving", 5s)) {
    std::fprintf(stderr, "calibrate_bench: the rotor does not move\n%s", s.dump().c_str());
    return 1;
  }

  // Keys at every phase of the status reads (every 100 ms).
  constexpr int kKeys = 40;
  std::vector<double> answer_ms;
  for (int i = 0; i < kKeys; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + (i * 37) % 100));
    s.pump(0ms);
    const std::string shown = "latched: " + std::to_string(201 + i);
    const auto t0 = Clock::now();
    s.send_key(Key::kRight);
    if (!s.wait_until([&] { return s.row(3).find(shown) != std::string::npos; }, 2s)) {
      std::fprintf(stderr, "calibrate_bench: no answer to a key\n%s", s.dump().c_str());
      return 1;
    }
    answer_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(answer_ms.begin(), answer_ms.end());
  const double median = answer_ms[answer_ms.size() / 2], worst = answer_ms.back();

  // The rotor still turning (from about 25 to 240): the CPU over a few seconds.
  const double cpu0 = hri::test::cpu_seconds(s.pid());
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < 4s) s.pump(100ms);  // the screen read as it changes
  const double cpu = hri::test::cpu_seconds(s.pid()) - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const bool still_moving = s.row(4).find("Moving") != std::string::npos;

  std::printf(
      "calibrate: key to new control number on the jog screen, rotor turning: median "
      "%.2f ms, max %.2f ms over %d keys (%s one frame, %.1f ms)\n",
      median, worst, kKeys, worst < kFrameMs ? "within" : "NOT within", kFrameMs);
  std::printf(
      "calibrate: CPU while the rotor turns: %.3f ms over %.1f ms wall = %.3f%% (%s 1%%)%s\n",
      cpu * 1e3, wall * 1e3, cpu / wall * 100, cpu / wall < 0.01 ? "under" : "NOT under",
      still_moving ? "" : " -- the rotor had stopped");
  s.send_ctrl_c();
  s.wait_exit(5s);
  return 0;
}
