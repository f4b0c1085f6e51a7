// SPDX-License-Identifier: GPL-2.0-or-later
// A terminal as a user sees it, on libvterm: bytes written to it become
// cells (row text as UTF-8, each cell's colour as PC colour numbers and
// blink), the cursor, the title (with xterm's title stack), bells and what
// scrolled off the top; its keyboard encoder turns keys into the bytes the
// terminal would send, following the modes set (cursor-key application
// mode after smkx).  Used by the pseudo-terminal harness and, on its own,
// to replay a renderer's bytes.  Rows and columns are 1-based.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace hri::test {

enum class Key {
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct CellInfo {
  std::string text;  // the character as UTF-8 ("" for an empty cell)
  // PC colour 0..15 (bold with 0..7 counts as the bright colour); -1: the
  // terminal's default colour; 100 + n: palette colour n >= 16; -2: RGB.
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool bold = false;
};

// Owns the libvterm handle.
struct VTermFree {
  void operator()(VTerm* vt) const;
};
using VTermPtr = std::unique_ptr<VTerm, VTermFree>;

class VtScreen {
 public:
  // latin1: the terminal takes and sends ISO-8859-1 bytes instead of UTF-8.
  VtScreen(int columns, int rows, bool latin1 = false);
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Bytes from the program.
  void write(std::string_view bytes);
  // A title the terminal shows before anything is written.
  void set_title(const std::string& title) { title_ = title; }
  void resize(int columns, int rows);

  // Keys typed: their bytes wait in take_typed() (with the terminal's
  // answers to queries).
  void type(std::string_view utf8);
  void key(Key key);
  std::string take_typed();

  std::string row(int r) const;
  std::string text_at(int col, int r, int len) const;
  bool text_is(int col, int r, std::string_view utf8) const;
  std::string screen_text() const;
  std::string dump() const;
  CellInfo cell(int col, int r) const;
  CellInfo pen() const;
  int cursor_col() const;
  int cursor_row() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen_used() const { return altscreen_seen_; }
  const std::string& title() const { return title_; }
  int bells() const { return bells_; }
  const std::vector<std::string>& scrolled_off() const { return scrollback_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  VTermPtr vt_;
  VTermScreen* screen_ = nullptr;
  int columns_;
  int rows_;
  bool latin1_;
  std::string title_;
  std::vector<std::string> title_stack_;
  int bells_ = 0;
  bool cursor_visible_ = true;
  bool altscreen_seen_ = false;
  std::vector<std::string> scrollback_;
  std::string typed_;

  friend struct VtCallbacks;
};

}  // namespace hri::test
