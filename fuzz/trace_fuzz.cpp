// SPDX-License-Identifier: GPL-2.0-or-later
// Any bytes as a text port trace: `hri-trace check` and `hri-trace vcd`
// either refuse them with the file and line named, or take them whole; the
// VCD's time stamps then only go forward.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "trace_check.h"
#include "trace_reader.h"
#include "trace_vcd.h"

namespace {

// Runs one of the two over the bytes; what it printed, or the refusal.
template <typename Run>
bool run(const std::uint8_t* data, std::size_t size, Run how, std::string& printed) {
  std::FILE* in =
      size == 0 ? std::tmpfile() : ::fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = ::open_memstream(&buf, &len);
  bool taken = true;
  try {
    hri::trace::Reader reader(in, "t");
    how(reader, out);
  } catch (const hri::trace::TraceError& e) {
    const std::string m = e.what();
    hri::fuzz::require(m.rfind("t:", 0) == 0);
    taken = false;
  }
  std::fclose(out);
  std::fclose(in);
  printed.assign(buf, len);
  std::free(buf);
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri::trace;
  std::string report;
  const bool checked = run(
      data, size, [](Reader& r, std::FILE* out) { check_trace(r, out); }, report);
  std::string vcd;
  const bool converted = run(
      data, size, [](Reader& r, std::FILE* out) { write_vcd(r, out, "fuzz"); }, vcd);
  // Both read the same lines: both take them or both refuse them.
  hri::fuzz::require(checked == converted);
  if (!converted) return 0;
  hri::fuzz::require(report.find("latched values: ") != std::string::npos);
  long long last = -1;
  std::size_t at = 0;
  while ((at = vcd.find("\n#", at)) != std::string::npos) {
    const long long t = std::strtoll(vcd.c_str() + at + 2, nullptr, 10);
    hri::fuzz::require(t > last);
    last = t;
    ++at;
  }
  return 0;
}
