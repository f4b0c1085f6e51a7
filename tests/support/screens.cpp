// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/screens.h"

#include <string>
#include <vector>

namespace hri::test {

namespace {

// The picture's rows: after the first line end, split at line ends.
std::vector<std::string_view> rows_of(std::string_view picture) {
  // A raw string opened as R"( has a line end before its first row; only that one is dropped, so
  // further empty lines count as blank rows.
  if (!picture.empty() && picture.front() == '\n') picture.remove_prefix(1);
  std::vector<std::string_view> rows;
  while (!picture.empty()) {
    const auto end = picture.find('\n');
    rows.push_back(picture.substr(0, end));
    // Needed for a last row without a line end: npos + 1 wraps to 0, nothing would be removed and
    // the loop would never finish. A picture that does end in a line end gets no extra row.
    if (end == std::string_view::npos) break;
    picture.remove_prefix(end + 1);
  }
  return rows;
}

// Rows count from 1, and one that the picture leaves out is blank. A row that is too long is not
// cut here, so that ScreenIs can see its length and report it.
std::u32string padded_row(const std::vector<std::string_view>& rows, int row) {
  std::u32string r = static_cast<std::size_t>(row) <= rows.size()
                         ? decode_utf8(rows[static_cast<std::size_t>(row - 1)])
                         : std::u32string();
  if (r.size() < kColumns) r.append(kColumns - r.size(), U' ');
  return r;
}

std::string describe(const Attr& a) {
  return "fg " + std::to_string(a.fg) + " bg " + std::to_string(a.bg) +
         (a.blink ? " blinking" : "");
}

// The legend read backwards, for the failure report only. Where two letters share an attribute the
// lower one is shown, as the map is sorted by letter.
char letter_of(const Legend& legend, const Cell& cell) {
  if (cell.ch == U' ' && cell.attr.bg == 0 && !cell.attr.blink) return ' ';
  for (const auto& [letter, attr] : legend)
    if (attr == cell.attr) return letter;
  return '?';
}

}  // namespace

::testing::AssertionResult ScreenIs(const Screen& s, std::string_view text,
                                    std::string_view colours, const Legend& legend) {
  const auto text_rows = rows_of(text);
  const auto colour_rows = rows_of(colours);
  std::string faults;
  // The loop below stops at the last screen row, so a longer picture would otherwise pass with its
  // extra rows unread.
  if (text_rows.size() > kRows || colour_rows.size() > kRows) faults += "picture over 25 rows\n";
  for (int row = 1; row <= kRows; ++row) {
    const std::u32string want = padded_row(text_rows, row);
    if (want.size() > kColumns) faults += "row " + std::to_string(row) + ": over 80 columns\n";
    std::u32string got;
    for (int col = 1; col <= kColumns; ++col) got += s.at(col, row).ch;
    // Cut to the screen's width, so that a row that is too long gets its own message and still has
    // its visible part compared.
    if (got != want.substr(0, kColumns)) {
      std::string w;
      for (char32_t c : want) w += encode_utf8(c);
      faults += "row " + std::to_string(row) + ":\n   got \"" + s.row_text(row) + "\"\n  want \"" +
                w + "\"\n";
    }
    const std::u32string map = padded_row(colour_rows, row);
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = s.at(col, row);
      const char letter = static_cast<char>(map[static_cast<std::size_t>(col - 1)]);
      const std::string where = "row " + std::to_string(row) + " col " + std::to_string(col);
      if (letter == ' ') {
        // The text colour is left out of the test, since it cannot be seen on a blank cell; a
        // background or blinking can.
        if (cell.ch != U' ' || cell.attr.bg != 0 || cell.attr.blink)
          faults += where + " ('" + encode_utf8(cell.ch) + "', " + describe(cell.attr) +
                    "): the colour map gives no colour\n";
        continue;
      }
      const auto it = legend.find(letter);
      // A mistyped letter is a fault of its own and does not quietly match anything.
      if (it == legend.end()) {
        faults += where + ": letter '" + std::string(1, letter) + "' is not in the legend\n";
      } else if (!(cell.attr == it->second)) {
        faults += where + " ('" + encode_utf8(cell.ch) + "'): " + describe(cell.attr) + ", want '" +
                  std::string(1, letter) + "' (" + describe(it->second) + ")\n";
      }
    }
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  // The colours actually found, drawn in the legend's letters, can be laid beside the expected map
  // or copied into the test.
  std::string seen = "the screen's colour map by the legend ('?' for none):\n";
  for (int row = 1; row <= kRows; ++row) {
    std::string line;
    for (int col = 1; col <= kColumns; ++col) line += letter_of(legend, s.at(col, row));
    // On a blank line find_last_not_of gives npos, and npos + 1 is 0, so the line comes out empty.
    seen += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  // A wrong screen can give a fault for each of its 2000 cells. Only the faults are cut; the
  // colour map after them stays whole.
  if (faults.size() > 4000) faults = faults.substr(0, 4000) + "...\n";
  return ::testing::AssertionFailure() << faults << seen;
}

}  // namespace hri::test
