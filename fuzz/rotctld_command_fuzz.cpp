// SPDX-License-Identifier: GPL-2.0-or-later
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
#include "support/rotator.h"

using hri::rotctld::Command;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using K = Command::Kind;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  hri::test::FakeRotator rotator;
  for (const Command& c : hri::rotctld::parse_line(line)) {
    if (c.kind == K::kSetPos)
      hri::fuzz::require(std::isfinite(c.azimuth) && std::isfinite(c.elevation));
    const std::string answer = hri::rotctld::execute(c, rotator);
    hri::fuzz::require(answer.empty() == (c.kind == K::kEmpty || c.kind == K::kQuit));
    hri::fuzz::require(answer.empty() || answer.back() == '\n' || c.separator != 0);
  }
  // The number reader alone: a number it takes is finite.
  double value = 0;
  if (hri::rotctld::parse_number(line, value)) hri::fuzz::require(std::isfinite(value));
  return 0;
}
