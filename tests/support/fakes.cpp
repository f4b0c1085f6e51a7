// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace hri::test {

// Two checks that report through GoogleTest: one runs a function and returns the text of the
// PortFailure it throws, the other compares screen cells and describes the first that differs.
// Exceptions of other types pass through to the caller.
std::string failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const PortFailure& e) {
    return e.what();
  }
  ADD_FAILURE() << "no PortFailure";
  return {};
}

::testing::AssertionResult CellsAre(const Screen& s, int col, int row, std::string_view utf8,
                                    int fg, int bg, bool blink) {
  // Decoded first so that one element is one cell: "é" is two bytes in UTF-8 but takes one column,
  // and byte indexes would shift the cells after it.
  std::u32string want = decode_utf8(utf8);
  for (std::size_t i = 0; i < want.size(); ++i) {
    int c = col + static_cast<int>(i);
    const Cell& cell = s.at(c, row);
    if (cell.ch != want[i])
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << ": text is \""
             << s.text_at(col, row, static_cast<int>(want.size())) << "\", want \"" << utf8 << "\"";
    if (cell.attr.fg != fg || cell.attr.bg != bg || cell.attr.blink != blink)
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << " ('" << encode_utf8(cell.ch) << "'): colour fg "
             << int(cell.attr.fg) << " bg " << int(cell.attr.bg) << " blink " << cell.attr.blink
             << ", want fg " << fg << " bg " << bg << " blink " << blink;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hri::test
