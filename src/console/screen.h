// SPDX-License-Identifier: GPL-2.0-or-later
// The 80x25 colour text screen as a pure model: cells, current attribute,
// cursor, wrap and scroll.  Nothing here draws; a Display shows the model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hri {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// PC colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green,
// 11 light cyan, 12 light red, 13 light magenta, 14 yellow, 15 white.
struct Attr {
  std::uint8_t fg = 7;  // 0..15
  std::uint8_t bg = 0;  // 0..7
  bool blink = false;
  friend bool operator==(const Attr&, const Attr&) = default;
};

struct Cell {
  char32_t ch = U' ';
  Attr attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen();

  // Cells by column 1..80 and row 1..25.
  const Cell& at(int col, int row) const;
  Cell& at(int col, int row);

  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  // Ignored when (col, row) is off the screen.
  void set_cursor(int col, int row);

  Attr attr;  // the current attribute

  // All cells spaces in the current attribute; cursor to (1,1).
  void clear();
  // From the cursor to column 80: spaces in the current attribute.
  void clear_to_eol();
  // One character at the cursor in the current attribute.  7 rings the bell,
  // 13 returns to column 1, 10 goes down a row, 8 moves back a column; every
  // other character is stored and the cursor moves on, past column 80 to the
  // next row, below row 25 scrolling the screen up one row.
  void put(char32_t ch);
  // Every character of a UTF-8 text through put().
  void put_text(std::string_view utf8);
  void scroll_up();

  // Count of bells rung since the start; a display beeps when it grows.
  std::uint64_t bells() const { return bells_; }

  // Row text as UTF-8 (80 characters), and the whole screen, rows joined by
  // '\n', trailing spaces kept.
  std::string row_text(int row) const;
  std::string text() const;
  // Text of columns col..col+len-1 of a row.
  std::string text_at(int col, int row, int len) const;

 private:
  std::array<Cell, kColumns * kRows> cells_{};
  int col_ = 1;
  int row_ = 1;
  std::uint64_t bells_ = 0;
};

// UTF-8 decoding and encoding of code points, shared by the console and
// the terminal back end.  Malformed input decodes as U+FFFD.
std::u32string decode_utf8(std::string_view utf8);
std::string encode_utf8(char32_t ch);

}  // namespace hri
