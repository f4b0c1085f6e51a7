// SPDX-License-Identifier: GPL-2.0-or-later
// A rotator for hri-rotctld's execute(), shared by the protocol's tests and
// its fuzz target: it records the azimuths it was asked for and answers as
// told.
#pragma once

#include <vector>

#include "rotctld/protocol.h"

namespace hri::test {

class FakeRotator {
 public:
  int set_position(const rotctld::Command& c) {
    asked.push_back(c.azimuth);
    return code;
  }
  rotctld::Position position() { return {12.5, 45}; }
  int stop() {
    ++stops;
    return rotctld::kRprtOk;
  }
  bool moving() const { return is_moving; }
  const rotctld::RotorInfo& info() const { return info_; }

  rotctld::RotorInfo info_{{-180, 180}, "Ham Rotor Interface"};
  std::vector<double> asked;
  int code = rotctld::kRprtOk;
  int stops = 0;
  bool is_moving = false;
};

}  // namespace hri::test
