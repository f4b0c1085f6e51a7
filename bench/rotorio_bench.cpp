// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of the port layer: one strobed write on the simulated interface with
// the trace off and on, and how closely one unanswered detection sweep keeps
// to its 256 x 5 ms on the real clock, with how much CPU it burns meanwhile.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "console/console.h"
#include "rotorio/backends.h"
#include "rotorio/rotor_port.h"
#include "rotorio/settings.h"
#include "rotorio/sim.h"
#include "support/fakes.h"
#include "support/files.h"

namespace {

using namespace hri;

void BM_StrobedWriteSim(benchmark::State& state) {
  test::FakeClock clock;
  SimPortIo sim(SimSettings{}, clock);
  RotorPort port(sim, [](unsigned) {});
  port.choose_port_set(1);
  std::int16_t v = 0;
  for (auto _ : state) {
    port.strobed_write(kDirectionCard, v);
    v = static_cast<std::int16_t>((v + 1) & 0xFF);
  }
}
BENCHMARK(BM_StrobedWriteSim);

// The trace as the programs write it (kept until the next wait), and as
// written line by line.
void BM_StrobedWriteSimTraced(benchmark::State& state) {
  const auto mode =
      state.range(0) == 0 ? TracingPortIo::Flush::kOnFlush : TracingPortIo::Flush::kEveryLine;
  MonotonicClock clock(1.0);
  SimPortIo sim(SimSettings{}, clock);
  const test::TempDir dir("hri-rotorio-bench");
  const std::string path = (dir / "trace.txt").string();
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (f == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  {
    TracingPortIo trace(sim, f, clock, path, mode);
    // As in the detection sweep, where the programs flush before each 5 ms wait.
    RotorPort port(trace, [](unsigned) {});
    port.choose_port_set(1);
    std::int16_t v = 0;
    for (auto _ : state) {
      port.strobed_write(kDirectionCard, v);
      trace.flush();
      v = static_cast<std::int16_t>((v + 1) & 0xFF);
    }
  }
  std::fclose(f);
}
BENCHMARK(BM_StrobedWriteSimTraced)->ArgName("every_line")->Arg(0)->Arg(1);

double cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One sweep that nothing answers (auto=0), on the real clock at timewarp 1,
// through the console's millisecond wait as the programs use it.
void sweep_figures() {
  MonotonicClock clock(1.0);
  test::CountingDisplay display;
  test::ScriptedKeyboard keys;
  Console con(display, keys, clock);
  SimSettings settings;
  settings.automatic = false;
  SimPortIo sim(settings, clock);
  RotorPort port(sim, [&con](unsigned ms) { con.delay(ms); });
  port.choose_port_set(1);

  std::string text;
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_seconds();
  const int written = port.detection_sweep(kDirectionCard, text);
  const double cpu = cpu_seconds() - cpu0;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

  std::printf("detection sweep without answer (sim, timewarp 1, real clock): %d values written\n",
              written);
  std::printf("  wall time %.4f s; wall / (256 x 5 ms) = %.4f (target <= 1.02)\n", wall,
              wall / (256 * 0.005));
  std::printf("  CPU time %.6f s; CPU / wall = %.4f%% (target < 1%%)\n", cpu, 100.0 * cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  hri::set_exact_timer_slack();  // as the programs' entry does
  benchmark::Initialize(&argc, argv);
  std::printf(
      "strobed write on sim: trace off (target < 100 ns), trace on (target < 2 us): "
      "every_line:0 is the programs' trace, written out once per strobed write as before each "
      "wait; every_line:1 writes each of its 6 lines at once\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sweep_figures();
  return 0;
}
