// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/fixed_texts.h"

namespace hri {

// Places and colours each text through the console in table order, keeping the caller's
// background.
void write_texts(Console& con, std::span<const FixedText> texts) {
  for (const FixedText& t : texts) {
    con.go_to(t.col, t.row);
    con.text_color(t.colour);
    con.write(t.text);
  }
}

}  // namespace hri
