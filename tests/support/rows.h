// SPDX-License-Identifier: GPL-2.0-or-later
// Expected screen rows: 80 columns of text as a row reads on the screen.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace hri::test {

// A row's text as it should read: text, then spaces to column 80.
inline std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// An 80-column row of plain ASCII texts at the given columns (1-based).
inline std::string row_of(std::initializer_list<std::pair<int, std::string_view>> parts) {
  std::string row(80, ' ');
  for (auto [col, text] : parts) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return row;
}

// A number right-aligned in three columns, as the sweep values are shown.
inline std::string number3(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%3d", v);
  return buf;
}

}  // namespace hri::test
