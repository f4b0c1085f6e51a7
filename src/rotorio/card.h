// SPDX-License-Identifier: GPL-2.0-or-later
// The two cards of the Ham Rotor Interface behind one parallel port: the
// direction card and the elevation card, chosen by control bit 3 (pin 17)
// before a strobed write.
#pragma once

#include <cstdint>

namespace hri {

inline constexpr std::uint8_t kCardSelect = 0x08;  // control bit 3, pin 17: 1 = direction card

class Card {
 public:
  // A card number as the card select takes it: 1 is the elevation card, every
  // other value the direction card.
  constexpr explicit Card(std::int16_t number) : elevation_(number == 1) {}

  // The card a control-register value selects.
  static constexpr Card selected_by(std::uint8_t control) {
    return Card((control & kCardSelect) ? 0 : 1);
  }

  constexpr bool is_elevation() const { return elevation_; }
  // control with bit 3 cleared for the elevation card, set for the direction
  // card, every other bit kept.
  constexpr std::uint8_t select_in(std::uint8_t control) const {
    return elevation_ ? static_cast<std::uint8_t>(control & ~kCardSelect)
                      : static_cast<std::uint8_t>(control | kCardSelect);
  }
  // "direction" or "elevation".
  constexpr const char* name() const { return elevation_ ? "elevation" : "direction"; }

  constexpr bool operator==(const Card&) const = default;

 private:
  bool elevation_;
};

inline constexpr Card kDirectionCard{0};
inline constexpr Card kElevationCard{1};

}  // namespace hri
