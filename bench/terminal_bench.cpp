// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal back end figures, measured on the real back end in a
// pseudo-terminal (the terminal probe's bench script):
//   - bytes written to change one 20-character field of an otherwise
//     unchanged screen (target: at most 60), beside a full-screen repaint;
//   - time from start to the first drawn screen (target: under 20 ms), both
//     inside the program (from main() until the screen is written) and as a
//     user sees it (from starting the program until the terminal shows it).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using hri::test::PtyOptions;
using hri::test::PtySession;

struct Report {
  unsigned long full = 0, unchanged = 0, field = 0;
  long long first_screen_us = 0;
};

bool read_report(const std::string& path, Report& r) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  const int n = std::fscanf(f, "full %lu unchanged %lu field %lu first_screen_us %lld", &r.full,
                            &r.unchanged, &r.field, &r.first_screen_us);
  std::fclose(f);
  return n == 4;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  const hri::test::TempDir dir("hri-terminal-bench");
  const std::string report = (dir / "report").string();
  constexpr int kRuns = 25;
  std::vector<double> inside_ms, seen_ms;
  Report r;
  for (int i = 0; i < kRuns; ++i) {
    PtyOptions o;
    o.rows = 30;
    o.args = {"bench", report};
    const auto t0 = std::chrono::steady_clock::now();
    PtySession s(hri::test::bin_path("hri-term-probe"), o);
    if (!s.wait_until([&] { return s.text_at(1, 25, 8) == "Rivi 25:"; }, 5s)) {
      std::fprintf(stderr, "terminal_bench: the probe drew no screen\n%s", s.dump().c_str());
      return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (s.wait_exit(5s).code != 0 || !read_report(report, r)) {
      std::fprintf(stderr, "terminal_bench: the probe failed\n");
      return 1;
    }
    seen_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    inside_ms.push_back(static_cast<double>(r.first_screen_us) / 1000.0);
  }

  std::printf("terminal: bytes to change one 20-character field: %lu (target <= 60)\n", r.field);
  std::printf("terminal: bytes of a full-screen repaint:         %lu\n", r.full);
  std::printf("terminal: bytes of a present with nothing changed: %lu\n", r.unchanged);
  std::printf(
      "terminal: start to first drawn screen, in the program: median %.2f ms (target < 20 ms)\n",
      median(inside_ms));
  std::printf(
      "terminal: start to first drawn screen, as the terminal shows it: median %.2f ms, "
      "max %.2f ms (%d runs)\n",
      median(seen_ms), *std::max_element(seen_ms.begin(), seen_ms.end()), kRuns);
  return 0;
}
