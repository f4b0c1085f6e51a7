// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/sim.h"

#include <cmath>

#include "rotorio/rotor_port.h"

namespace hri {

SimPortIo::SimPortIo(const SimSettings& settings, Clock& clock)
    : settings_(settings),
      clock_(clock),
      target_(settings.position),
      position_(settings.position),
      time_(clock.now()) {
  // The direction card starts out holding the rotor's own position (as an
  // interface whose control has come to rest there), so nothing moves until a
  // value is latched.
  direction_latch_ = static_cast<std::uint8_t>(std::lround(settings.position));
}

void SimPortIo::advance() {
  const double now = clock_.now();
  if (now > time_ && settings_.automatic) {
    const double step = settings_.speed * (now - time_);
    const double gap = target_ - position_;
    if (std::fabs(gap) <= step)
      position_ = target_;
    else
      position_ += gap > 0 ? step : -step;
  }
  if (now > time_) time_ = now;
}

double SimPortIo::rotor_position() {
  advance();
  return position_;
}

std::uint8_t SimPortIo::status() {
  advance();
  std::uint8_t s = 0;
  if (settings_.present) s |= kPresent;
  if (settings_.automatic && std::fabs(position_ - target_) < 0.5) s |= kReady;
  if (settings_.inhibit) s |= kInhibit;
  return s;
}

std::uint8_t SimPortIo::in(std::uint16_t address) {
  const auto at = decode_port_address(address);
  if (!at) return 0xFF;  // nothing answers there: the bus floats high
  switch (at->reg) {
    case PortRegister::Reg::kData:
      return data_;
    case PortRegister::Reg::kStatus:
      return status();
    case PortRegister::Reg::kControl:
      return control_;
  }
  return 0xFF;
}

void SimPortIo::out(std::uint16_t address, std::uint8_t value) {
  const auto at = decode_port_address(address);
  if (!at) return;  // nothing there takes the write
  switch (at->reg) {
    case PortRegister::Reg::kData:
      data_ = value;
      break;
    case PortRegister::Reg::kControl: {
      const bool rising = !(control_ & kStrobe) && (value & kStrobe);
      control_ = value;
      if (rising) {
        if (Card::selected_by(value) == kDirectionCard) {
          advance();  // the rotor has turned toward the old value until now
          direction_latch_ = data_;
          target_ = data_;
        } else {
          elevation_latch_ = data_;
        }
      }
      break;
    }
    case PortRegister::Reg::kStatus:  // read-only
      break;
  }
}

}  // namespace hri
