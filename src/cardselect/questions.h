// SPDX-License-Identifier: GPL-2.0-or-later
// The questions KORVAL and LATSKO ask alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace hri {

// A question answered by one key: from (col, row) the row is cleared, the
// question written in the current colour and one key read and upper-cased,
// until it is one of the two answers.  Gives that answer.
std::uint8_t ask_key(Console& con, int col, int row, std::string_view question, char answer_1,
                     char answer_2);

// "Liitäntä Lpt1 <1> tai Lpt2 <2> ? " in light cyan at column 1 of the row,
// asked again on the cleared row until the number typed is 1 or 2; the rest
// of each typed line is dropped.  A text that is no number ends the program
// with run-time error 106.
std::int16_t ask_port_number(Console& con, int row);

}  // namespace hri
