// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's exerciser dialog on a scripted keyboard, a fake clock and a
// recording port whose control and ready lines answer: the fixture the
// dialog's tests share, and the sweep they type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exerciser/dialog.h"
#include "rotorio/rotor_port.h"
#include "support/fakes.h"

namespace hri::test {

// A run of n spaces.
inline std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One control cycle as the direction card saw it.
struct Cycle {
  double wanted, correction;
  std::uint8_t sent;
};

struct DialogFixture {
  ScriptedConsole tc;
  RecordingPort io;
  RotorPort port{io, [this](unsigned ms) { tc.con.delay(ms); }};
  ExerciserState s;
  std::vector<Cycle> cycles;  // control-mode cycles, at their strobed write

  explicit DialogFixture(std::int16_t lpt = 1);
  int run();
};

// The three numbers of a sweep, each ended with Enter.
void type_sweep(ScriptedKeyboard& keys, const std::string& start, const std::string& range,
                const std::string& step);

}  // namespace hri::test
