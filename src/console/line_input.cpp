// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/line_input.h"

namespace hri {

namespace {

// At most this many characters on a typed input line; more are ignored.
constexpr std::size_t kMaxLine = 126;

// Takes back the echo of the last typed character.
void erase_back(Screen& screen) {
  int col = screen.cursor_col();
  int row = screen.cursor_row();
  if (col > 1) {
    // At column 1 the echo had wrapped, so the character to take back stands in column 80 of the
    // row above.
    --col;
  } else if (row > 1) {
    col = kColumns;
    --row;
  } else {
    return;
  }
  screen.at(col, row) = Cell{U' ', screen.attr};
  screen.set_cursor(col, row);
}

}  // namespace

// Each accepted character adds one byte to typed and one cell to the echo, so popping a byte and
// erasing a cell keep the two in step, across a wrap or scroll too.
void LineInput::read_line(Screen& screen, const NextKey& next_key) {
  std::string typed;
  for (;;) {
    KeyEvent ev = next_key();
    if (ev.kind != KeyEvent::Kind::kChar) continue;  // cursor and function keys
    std::uint8_t c = ev.code;
    if (c == 13) break;
    if (c == 8 || c == 127) {
      if (!typed.empty()) {
        typed.pop_back();
        erase_back(screen);
      }
    } else if (c == 27) {
      while (!typed.empty()) {
        typed.pop_back();
        erase_back(screen);
      }
    } else if (c >= 32 && typed.size() < kMaxLine) {
      typed += static_cast<char>(c);
      screen.put(static_cast<char32_t>(c));
    }
  }
  screen.put(U'\r');
  screen.put(U'\n');
  // The line end counts as blank in next_token(), so Enter alone yields no token and a new line is
  // asked for.
  line_ = typed + "\r\n";
  pos_ = 0;
  used_up_ = false;
}

std::string LineInput::next_token(Screen& screen, const NextKey& next_key) {
  for (;;) {
    if (!used_up_) {
      while (pos_ < line_.size() && static_cast<unsigned char>(line_[pos_]) <= ' ') ++pos_;
      if (pos_ < line_.size()) break;
      used_up_ = true;
    }
    read_line(screen, next_key);
  }
  // Here pos_ is on a character above space, so the token has at least one character.
  std::size_t start = pos_;
  while (pos_ < line_.size() && static_cast<unsigned char>(line_[pos_]) > ' ') ++pos_;
  return line_.substr(start, pos_ - start);
}

// Marking the line used up makes the next next_token() read a fresh one.
void LineInput::drop_rest() {
  line_.clear();
  pos_ = 0;
  used_up_ = true;
}

}  // namespace hri
