// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta on any arguments: it ends with 0, 1 or 2 and never crashes.  The
// arguments can't name a path outside the fuzzer's own scratch directory
// ('/' is replaced), so the runs write nowhere else.  (make fuzz closes the
// targets' stdout and stderr; libFuzzer keeps its own.)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hri_dta.h"

namespace {

void enter_scratch_dir() {
  static const bool done = ::chdir(hri::fuzz::scratch_dir("hri-dta-fuzz").c_str()) == 0;
  hri::fuzz::require(done);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  std::vector<std::string> args{"hri-dta"};
  std::string cur;
  for (std::size_t i = 0; i < size && args.size() < 16; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c == '/' ? '_' : c);
    }
  }
  if (!cur.empty() && args.size() < 16) args.push_back(cur);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int code = hri::hri_dta_main(static_cast<int>(args.size()), argv.data());
  hri::fuzz::require(code == 0 || code == 1 || code == 2);
  for (const auto& e : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(e.path());
  return 0;
}
