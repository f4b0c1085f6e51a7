// SPDX-License-Identifier: GPL-2.0-or-later
// hri-trace over a long trace: a day of hri-rotctld moves (one every 10 s,
// each a card select, the present read, a strobed write and the ready polls
// every 20 ms while the rotor turns), made here line by line.  Prints the
// throughput in trace lines per second and the peak resident memory, for an
// hour and for a day: the same peak shows that memory does not grow with the
// trace.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "rotorio/trace_line.h"
#include "support/files.h"
#include "trace_check.h"
#include "trace_reader.h"
#include "trace_vcd.h"

namespace {

// Lines as the programs write them (the trace-line module).
struct Writer {
  std::FILE* f;
  long lines = 0;
  std::string text;
  void line(std::int64_t us, const char* dir, unsigned addr, unsigned value) {
    text.clear();
    hri::trace::append_line(text, {us, dir[0] == 'o', static_cast<std::uint16_t>(addr),
                                   static_cast<std::uint8_t>(value)});
    std::fwrite(text.data(), 1, text.size(), f);
    ++lines;
  }
};

// Writes the trace of `hours` of moves; the number of lines.
long write_day(const std::string& path, int hours) {
  Writer w{std::fopen(path.c_str(), "w"), 0, {}};
  if (w.f == nullptr) return 0;
  std::uint32_t seed = 12345;
  unsigned position = 128;
  for (std::int64_t t = 1'000'000; t < static_cast<std::int64_t>(hours) * 3'600'000'000LL;
       t += 10'000'000) {
    seed = seed * 1103515245u + 12345u;
    const unsigned target = (seed >> 8) & 0xFF;
    w.line(t, "in", 0x37a, 0x04);
    w.line(t + 2, "out", 0x37a, 0x0c);
    w.line(t + 4, "in", 0x379, 0x80);
    w.line(t + 6, "out", 0x378, target);
    w.line(t + 8, "in", 0x37a, 0x0c);
    w.line(t + 9, "out", 0x37a, 0x0d);
    w.line(t + 11, "out", 0x37a, 0x0c);
    // 20 units a second: a poll every 20 ms until the rotor is there.
    const unsigned distance = target > position ? target - position : position - target;
    const int polls = static_cast<int>(distance * 50 / 20) + 1;
    for (int i = 1; i <= polls; ++i)
      w.line(t + 11 + 20'000LL * i, "in", 0x379, i == polls ? 0x90 : 0x80);
    position = target;
  }
  std::fclose(w.f);
  return w.lines;
}

struct Day {
  std::unique_ptr<hri::test::TempDir> dir;
  std::string path;
  long lines = 0;
};

const Day& day(int hours) {
  static std::map<int, Day> days;
  Day& d = days[hours];
  if (!d.dir) {
    d.dir = std::make_unique<hri::test::TempDir>("hri-trace-bench");
    d.path = (*d.dir / "day.txt").string();
    d.lines = write_day(d.path, hours);
  }
  return d;
}

double peak_rss_kib() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss);
}

template <typename Run>
void over_trace(benchmark::State& state, Run run) {
  const Day& d = day(static_cast<int>(state.range(0)));
  if (d.lines == 0) {
    state.SkipWithError("cannot write the trace");
    return;
  }
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::FILE* in = std::fopen(d.path.c_str(), "r");
    hri::trace::Reader reader(in, d.path);
    run(reader, sink);
    std::fclose(in);
  }
  std::fclose(sink);
  state.counters["lines"] = static_cast<double>(d.lines);
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(d.lines) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_rss_KiB"] = peak_rss_kib();
}

void BM_VcdOfMoves(benchmark::State& state) {
  over_trace(state,
             [](hri::trace::Reader& r, std::FILE* out) { hri::trace::write_vcd(r, out, "bench"); });
}

void BM_CheckOfMoves(benchmark::State& state) {
  over_trace(state, [](hri::trace::Reader& r, std::FILE* out) {
    benchmark::DoNotOptimize(hri::trace::check_trace(r, out));
  });
}

// Hours of moves: an hour, then a day.
BENCHMARK(BM_VcdOfMoves)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckOfMoves)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
