// SPDX-License-Identifier: GPL-2.0-or-later
// Access to the Ham Rotor Interface on a parallel port: the port set, card
// select, strobed writes, register reads, the status inputs and the
// detection sweep, all over the two primitives of PortIo, in program order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rotorio/card.h"
#include "rotorio/port_io.h"

namespace hri {

// The I/O base addresses of the two port sets: the data register is at the
// base, the status register at base + 1, the control register at base + 2.
inline constexpr std::uint16_t kLpt1Base = 0x378;  // 888
inline constexpr std::uint16_t kLpt2Base = 0x278;  // 632
inline constexpr std::uint16_t kRegistersPerSet = 3;

struct PortSet {
  std::uint16_t data = kLpt2Base;
  std::uint16_t status = kLpt2Base + 1;
  std::uint16_t control = kLpt2Base + 2;
};

inline constexpr PortSet kLpt1{kLpt1Base, kLpt1Base + 1, kLpt1Base + 2};
inline constexpr PortSet kLpt2{kLpt2Base, kLpt2Base + 1, kLpt2Base + 2};

// Which register of which port set an I/O address is.
struct PortRegister {
  enum class Set { kLpt1 = 0, kLpt2 = 1 };                  // also an index: LPT1 first
  enum class Reg { kData = 0, kStatus = 1, kControl = 2 };  // the offset from the base
  Set set;
  Reg reg;
  bool operator==(const PortRegister&) const = default;
};

// The register at address, or nothing for an address that is none of the six
// (0x378..0x37A, 0x278..0x27A).  Every back end, the VCD encoder and the
// trace check decode addresses here.
std::optional<PortRegister> decode_port_address(std::uint16_t address);

// "0x" and the address in (at least three) lower-case hexadecimal digits, as
// the port messages and the trace write it: "0x378".
std::string port_address_text(std::uint16_t address);

// Why an address the decoder does not know is refused: "address 0x3bc is in
// neither port set (LPT1 0x378..0x37a, LPT2 0x278..0x27a)".
std::string outside_port_sets(std::uint16_t address);

// The register bits the interface uses.
inline constexpr std::uint8_t kStrobe = 0x01;  // control bit 0, pin 1: strobe pulse
// (control bit 3, pin 17, the card select: kCardSelect in rotorio/card.h)
inline constexpr std::uint8_t kPresent = 0x80;  // status bit 7, pin 11: control present
inline constexpr std::uint8_t kReady = 0x10;    // status bit 4, pin 13: control ready
inline constexpr std::uint8_t kInhibit = 0x08;  // status bit 3, pin 15: sweep inhibit

// 1 gives LPT1, every other port number LPT2.
PortSet port_set_for(std::int16_t port_number);

class RotorPort {
 public:
  // wait_ms is the console's millisecond wait, used by the detection sweep.
  RotorPort(PortIo& io, std::function<void(unsigned)> wait_ms);

  void choose_port_set(std::int16_t port_number);
  const PortSet& port_set() const { return set_; }

  // The elevation card: control bit 3 cleared; the direction card: bit 3
  // set.  u() keeps the control value read first.
  void select_card(Card card);
  // Low 8 bits of value to the data register, then the strobe pulse on
  // control bit 0 (set, then cleared), other control bits as read.
  void strobed_data_write(std::int16_t value);
  // select_card(card), then strobed_data_write(value).
  void strobed_write(Card card, std::int16_t value);

  std::uint8_t read_data_register();
  std::uint8_t read_control_register();

  int read_control_present();  // status bit 7
  int read_control_ready();    // status bit 4
  int read_sweep_inhibit();    // status bit 3

  // Unless sweep inhibit reads 1: writes 0..255 to the card, 5 ms after
  // each, until control ready reads 1; then sets text to "AZ".  Returns
  // the number of values written (0 when inhibited).
  int detection_sweep(Card card, std::string& detection_text);

  // The control-register value the last card select read.
  std::uint8_t u() const { return u_; }

 private:
  PortIo& io_;
  std::function<void(unsigned)> wait_ms_;
  PortSet set_{};
  std::uint8_t u_ = 0;
};

}  // namespace hri
