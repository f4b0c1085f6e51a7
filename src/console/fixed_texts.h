// SPDX-License-Identifier: GPL-2.0-or-later
// A dialog's fixed screen as a table: each text at its column and row in its
// colour, written in the table's order.
#pragma once

#include <span>
#include <string_view>

#include "console/colours.h"
#include "console/console.h"

namespace hri {

struct FixedText {
  int col;
  int row;
  Colour colour;
  std::string_view text;
};

// For each entry: the cursor to (col, row), the text colour, the text.  The
// cursor stays after the last text, in its colour.
void write_texts(Console& con, std::span<const FixedText> texts);

}  // namespace hri
