// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <stdexcept>

namespace hri {

namespace {

// Models the screen as one array of cells, row after row, so (1,1) is index 0 and (80,25) is 1999.
// Text comes in through put_text(), which decodes UTF-8 and hands each code point to put(); that
// stores it, moves the cursor, and wraps or scrolls. Reading back encodes the cells again. Cell
// access off the screen throws, while a cursor move off the screen is ignored, so the cursor stays
// on a valid cell.
std::size_t index_of(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > kRows)
    throw std::out_of_range("screen cell off the screen");
  return static_cast<std::size_t>((row - 1) * kColumns + (col - 1));
}

}  // namespace

Screen::Screen() { cells_.fill(Cell{U' ', attr}); }

const Cell& Screen::at(int col, int row) const { return cells_[index_of(col, row)]; }
Cell& Screen::at(int col, int row) { return cells_[index_of(col, row)]; }

void Screen::set_cursor(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > kRows) return;
  col_ = col;
  row_ = row;
}

void Screen::clear() {
  cells_.fill(Cell{U' ', attr});
  col_ = 1;
  row_ = 1;
}

void Screen::clear_to_eol() {
  for (int c = col_; c <= kColumns; ++c) at(c, row_) = Cell{U' ', attr};
}

void Screen::scroll_up() {
  // Rows are copied from the top down, so each is read before it is overwritten. The cursor does
  // not move.
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) at(c, r) = at(c, r + 1);
  for (int c = 1; c <= kColumns; ++c) at(c, kRows) = Cell{U' ', attr};
}

void Screen::put(char32_t ch) {
  // Keeps the column; on the bottom row the contents move up and the cursor row stays.
  auto line_feed = [this] {
    if (row_ == kRows)
      scroll_up();
    else
      ++row_;
  };
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 13:
      col_ = 1;
      return;
    case 10:
      line_feed();
      return;
    case 8:
      if (col_ > 1) --col_;
      return;
    default:
      break;
  }
  at(col_, row_) = Cell{ch, attr};
  // The wrap comes at once, not with the next character: writing to (80,25) scrolls the screen
  // immediately and leaves the cursor at (1,25).
  if (++col_ > kColumns) {
    col_ = 1;
    line_feed();
  }
}

void Screen::put_text(std::string_view utf8) {
  for (char32_t ch : decode_utf8(utf8)) put(ch);
}

std::string Screen::text_at(int col, int row, int len) const {
  std::string s;
  // Cut at column 80; a column or row below 1 throws through at().
  for (int c = col; c < col + len && c <= kColumns; ++c) s += encode_utf8(at(c, row).ch);
  return s;
}

std::string Screen::row_text(int row) const { return text_at(1, row, kColumns); }

std::string Screen::text() const {
  std::string s;
  for (int r = 1; r <= kRows; ++r) {
    if (r > 1) s += '\n';
    s += row_text(r);
  }
  return s;
}

std::u32string decode_utf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char32_t>(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong forms, and lead bytes above F4 only values past
    // U+10FFFF, so they keep len 0.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
      min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      min = 0x10000;
    }
    if (len == 0) {  // a stray continuation byte or an invalid lead byte
      out += U'\uFFFD';
      ++i;
      continue;
    }
    int got = 1;
    // Stops before the first byte that is no continuation, which is then decoded by itself: E2 41
    // gives U+FFFD and "A".
    while (got < len && i + got < n && (static_cast<unsigned char>(utf8[i + got]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + got]) & 0x3F);
      ++got;
    }
    // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are refused as
    // well.
    if (got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += U'\uFFFD';
      i += got;  // the bytes looked at form one malformed sequence
      continue;
    }
    out += cp;
    i += len;
  }
  return out;
}

std::string encode_utf8(char32_t ch) {
  // Replaced before the length is chosen, so the output is well-formed UTF-8 for any input.
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = U'\uFFFD';
  std::string s;
  if (ch < 0x80) {
    s += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // The top bits go in the lead byte and six in the next: U+00E4 becomes C3 A4.
    s += static_cast<char>(0xC0 | (ch >> 6));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    s += static_cast<char>(0xE0 | (ch >> 12));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (ch >> 18));
    s += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return s;
}

}  // namespace hri
