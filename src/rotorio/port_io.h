// SPDX-License-Identifier: GPL-2.0-or-later
// The two primitives every port access goes through: read one byte from an
// I/O address, write one byte to one.  Back ends implement them.
#pragma once

#include <cstdint>

#include "base/failure.h"

namespace hri {

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual std::uint8_t in(std::uint16_t address) = 0;
  virtual void out(std::uint16_t address, std::uint8_t value) = 0;
};

// A back end that cannot go on (device missing, permission refused, claim
// refused, ioperm refused, an ioctl failing).  The message names the device
// or address, the reason and the fix.  The program entry restores the
// terminal, prints it on stderr and ends with exit code 2; no port is
// written after it.
class PortFailure : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace hri
