// Any bytes a client sends as one line: the command parser and its number
// reader must take them without a crash, every command they give must be one
// the table knows with finite numbers, and the answer to it must be one the
// protocol has (never empty but for a blank line or q).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "rotctld/protocol.h"

namespace {

using hri::rotctld::Command;
using hri::rotctld::Position;
using hri::rotctld::RotorInfo;

// A rotator that takes every move: the answers, not the moves, are tried.
struct AnyRotator {
  RotorInfo about{{-180, 180}, "fuzz"};
  int set_position(const Command& c) {
    hri::fuzz::require(std::isfinite(c.azimuth) && std::isfinite(c.elevation));
    return 0;
  }
  int stop() { return 0; }
  Position position() { return {}; }
  bool moving() { return false; }
  const RotorInfo& info() { return about; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using K = Command::Kind;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  AnyRotator rotator;
  for (const Command& c : hri::rotctld::parse_line(line)) {
    const std::string answer = hri::rotctld::execute(c, rotator);
    hri::fuzz::require(answer.empty() == (c.kind == K::kEmpty || c.kind == K::kQuit));
    hri::fuzz::require(answer.empty() || answer.back() == '\n' || c.separator != 0);
  }
  // The number reader alone: a number it takes is finite.
  double value = 0;
  if (hri::rotctld::parse_number(line, value)) hri::fuzz::require(std::isfinite(value));
  return 0;
}
