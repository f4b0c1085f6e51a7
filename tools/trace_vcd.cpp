// SPDX-License-Identifier: GPL-2.0-or-later
#include "trace_vcd.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "rotorio/rotor_port.h"
#include "rotorio/vcd.h"

namespace hri::trace {

namespace {

constexpr std::size_t kWriteAt = 64 * 1024;
constexpr std::int64_t kTicksPerMicro = vcd::kTicksPerSecond / 1'000'000;
// In microseconds: the time line in nanoseconds fits in 63 bits.
constexpr std::int64_t kLongestTimeLine = 9'000'000'000'000'000LL;

void put(std::string& text, std::FILE* out) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
    throw TraceError(std::string("cannot write the VCD: ") + std::strerror(errno));
  text.clear();
}

}  // namespace

VcdSpan write_vcd(Reader& reader, std::FILE* out, std::string_view version) {
  vcd::Encoder encoder;
  std::string text;
  text.reserve(kWriteAt + 4096);
  encoder.header(text, version);

  VcdSpan span;
  Access a;
  std::int64_t offset = 0;     // of this run's times, in microseconds
  std::int64_t last = -1;      // the last time as the trace gives it
  std::int64_t last_abs = -1;  // and on the dump's time line
  while (reader.next(a)) {
    const bool new_run = a.micros < last;
    if (new_run) offset = last_abs + 1 - a.micros;
    const std::int64_t abs = a.micros + offset;
    if (abs > kLongestTimeLine)
      throw TraceError(reader.place() + ": the runs of the trace together last too long for a VCD");
    if (new_run) encoder.restart(text, abs * kTicksPerMicro);
    if (!encoder.access(text, abs * kTicksPerMicro, a.address, a.value))
      throw TraceError(reader.place() + ": " + outside_port_sets(a.address));
    span.sets[static_cast<std::size_t>(decode_port_address(a.address)->set)] = true;
    last = a.micros;
    last_abs = abs;
    if (text.size() >= kWriteAt) put(text, out);
  }
  if (last_abs >= 0) encoder.reached(text, last_abs * kTicksPerMicro);
  put(text, out);
  span.end_ticks = encoder.last_stamp();
  return span;
}

}  // namespace hri::trace
