// SPDX-License-Identifier: GPL-2.0-or-later
// The PC text colours by name, as Console::text_color() and
// Console::text_background() take them.  A text colour plus kBlink blinks
// (kBlink + kLightCyan is 27); a background is taken AND 7, so kWhite as a
// background shows light grey and kLightBlue shows blue.
#pragma once

namespace hri {

enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
  kBlink = 16,
};

}  // namespace hri
