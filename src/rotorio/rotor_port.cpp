// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/rotor_port.h"

#include <utility>

#include "base/hex.h"

namespace hri {

std::optional<PortRegister> decode_port_address(std::uint16_t address) {
  for (const auto& [base, set] : {std::pair{kLpt1Base, PortRegister::Set::kLpt1},
                                  std::pair{kLpt2Base, PortRegister::Set::kLpt2}}) {
    // The sum is computed as int, so the upper bound cannot wrap at 16 bits.
    if (address < base || address >= base + kRegistersPerSet) continue;
    // The offset from the base is the enumerator's value: 0x379 - 0x378 = 1 gives Reg::kStatus.
    // The range test above keeps it within 0..2, so the cast always yields a named register.
    return PortRegister{set, static_cast<PortRegister::Reg>(address - base)};
  }
  return std::nullopt;
}

std::string port_address_text(std::uint16_t address) { return hex_text(address, 3); }

std::string outside_port_sets(std::uint16_t address) {
  auto range = [](std::uint16_t base) {
    return port_address_text(base) + ".." +
           port_address_text(static_cast<std::uint16_t>(base + kRegistersPerSet - 1));
  };
  return "address " + port_address_text(address) + " is in neither port set (LPT1 " +
         range(kLpt1Base) + ", LPT2 " + range(kLpt2Base) + ")";
}

PortSet port_set_for(std::int16_t port_number) { return port_number == 1 ? kLpt1 : kLpt2; }

RotorPort::RotorPort(PortIo& io, std::function<void(unsigned)> wait_ms)
    : io_(io), wait_ms_(std::move(wait_ms)) {}

void RotorPort::choose_port_set(std::int16_t port_number) { set_ = port_set_for(port_number); }

void RotorPort::select_card(Card card) {
  // Read, then write back, so that the register's other bits go through card.select_in; u_ holds
  // the value from before the change.
  u_ = io_.in(set_.control);
  io_.out(set_.control, card.select_in(u_));
}

void RotorPort::strobed_data_write(std::int16_t value) {
  // The data byte has to stand on the lines before the strobe rises, since the card's latch takes
  // it on that edge. The mask wraps values outside a byte: 300 is written as 44, -1 as 255.
  io_.out(set_.data, static_cast<std::uint8_t>(value & 0xFF));
  const std::uint8_t control = io_.in(set_.control);
  io_.out(set_.control, static_cast<std::uint8_t>(control | kStrobe));
  // Leaving the strobe low is what gives the next write a rising edge. With control read as 0x0C
  // the two writes are 0x0D and 0x0C.
  io_.out(set_.control, static_cast<std::uint8_t>(control & ~kStrobe));
}

void RotorPort::strobed_write(Card card, std::int16_t value) {
  select_card(card);
  strobed_data_write(value);
}

std::uint8_t RotorPort::read_data_register() { return io_.in(set_.data); }
std::uint8_t RotorPort::read_control_register() { return io_.in(set_.control); }

int RotorPort::read_control_present() { return (io_.in(set_.status) & kPresent) ? 1 : 0; }
int RotorPort::read_control_ready() { return (io_.in(set_.status) & kReady) ? 1 : 0; }
int RotorPort::read_sweep_inhibit() { return (io_.in(set_.status) & kInhibit) ? 1 : 0; }

int RotorPort::detection_sweep(Card card, std::string& detection_text) {
  if (read_sweep_inhibit() == 1) return 0;
  // v is an int because an 8-bit counter would wrap at 255 and never end the loop.
  for (int v = 0; v <= 255; ++v) {
    strobed_write(card, static_cast<std::int16_t>(v));
    wait_ms_(5);
    if (read_control_ready() == 1) {
      detection_text = "AZ";
      return v + 1;
    }
  }
  // The same number comes back when ready is seen at v = 255, so only detection_text tells the two
  // apart; it is left untouched here.
  return 256;
}

}  // namespace hri
