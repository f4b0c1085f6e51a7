// SPDX-License-Identifier: GPL-2.0-or-later
// The console's typed input line: typed with echo at the cursor in the
// current attribute, at most 126 characters, Backspace dropping the last,
// Esc all, Enter ending it with a line end; then read a number's text at a
// time, the rest of the line staying for the next read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "console/screen.h"
#include "console/seams.h"

namespace hri {

class LineInput {
 public:
  // The next key typed (the screen shown first; break, end of input and
  // signals end the program there).
  using NextKey = std::function<KeyEvent()>;

  // The next number's text: up to the next space or control character.
  // Spaces, control characters and line ends before it are skipped; a
  // used-up line is replaced by a new one typed on screen, so that Enter
  // alone goes on on the next row.
  std::string next_token(Screen& screen, const NextKey& next_key);
  // Drops the rest of the line with its end (nothing when the line is used
  // up already).
  void drop_rest();

 private:
  void read_line(Screen& screen, const NextKey& next_key);

  std::string line_;
  std::size_t pos_ = 0;
  bool used_up_ = true;
};

}  // namespace hri
