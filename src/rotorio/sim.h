// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated Ham Rotor Interface, answering on both port sets (LPT1 and
// LPT2): data and control registers that read back what was written, the two
// cards' latches taken over on the rising edge of control bit 0, and the
// status lines of an interface whose automatic azimuth control turns the rotor
// toward the direction card's value on the program's clock.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "rotorio/port_io.h"
#include "rotorio/settings.h"

namespace hri {

class SimPortIo : public PortIo {
 public:
  SimPortIo(const SimSettings& settings, Clock& clock);

  std::uint8_t in(std::uint16_t address) override;
  void out(std::uint16_t address, std::uint8_t value) override;

  // What the interface holds, for tests.
  std::uint8_t direction_latch() const { return direction_latch_; }
  std::uint8_t elevation_latch() const { return elevation_latch_; }
  double rotor_position();  // at the clock's present time

 private:
  void advance();  // turns the rotor up to the clock's present time
  std::uint8_t status();

  SimSettings settings_;
  Clock& clock_;
  std::uint8_t data_ = 0;
  std::uint8_t control_ = 0;
  std::uint8_t direction_latch_ = 0;
  std::uint8_t elevation_latch_ = 0;
  double target_;    // where the rotor turns to
  double position_;  // where it is at time_
  double time_;
};

}  // namespace hri
