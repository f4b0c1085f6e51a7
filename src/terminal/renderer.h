// SPDX-License-Identifier: GPL-2.0-or-later
// The screen model as bytes for a terminal: from what the terminal shows
// (the last frame, as far as known) and the new frame, the bytes that change
// the one into the other, through the terminal type's capabilities and in
// its character set.  Pure: nothing is written here, the caller sends the
// bytes.  Only cells that differ are drawn; unchanged cells between changes
// on a row are written again where that is shorter than moving over them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/charset.h"

namespace hri {

// How to get a terminal of 80x25: the notice of one too small says it, and
// so does the refusal of one too small at the start.  (xterm's resize -s
// works only where xterm allows window operations, and Debian's does not
// by default: it is left to the README.)
inline constexpr const char* kWayTo80x25 =
    "To get 80x25: set that size in the terminal's profile, or start xterm -geometry 80x25; "
    "under tmux, or screen with a status line, allow a row more for it.";

class Renderer {
 public:
  // colour false (NO_COLOR): no colour at all, blink and every text kept.
  Renderer(const TermCaps& caps, const Charset& charset, bool colour, int columns, int rows);

  // The terminal's size; a resize makes what it shows unknown.
  void resize(int columns, int rows);
  bool too_small() const { return columns_ < kColumns || rows_ < kRows; }

  // The bytes that show screen (and ring the bell for each new bell).
  std::string frame(const Screen& screen);
  // Everything cleared and drawn again: the last frame on a cleared
  // terminal, or the notice of a terminal too small for it (the size it
  // needs and, where there is room, how to get it; never beyond the
  // terminal's size).
  std::string redraw();
  // The terminal cleared, nothing shown yet.
  std::string clear();
  // Output may have been lost (Ctrl-C drops what the terminal had not yet
  // taken): the next frame writes every cell again.
  void forget();

  // The title, pushed on the terminal's title stack where it has one.
  std::string set_title(const std::string& title);
  // The title set again (the shell may have set its own meanwhile).
  std::string title_again();
  // The way out: the pen reset, the cursor where the shell's prompt can
  // start with nothing drawn lost, the title back as it was (or cleared),
  // the cursor keys in their normal mode.
  std::string leave();

 private:
  static constexpr int kCells = kColumns * kRows;

  void put(const std::string& cap) { out_ += caps_.put(cap); }
  void move_to(int x, int y);
  void reset_pen();
  void set_pen(const Attr& a);
  bool skip_cell(int x, int y) const;
  void draw_cell(int i);
  bool differs(int i) const { return !valid_[i] || shown_[i] != model_[i]; }
  void draw_changes();
  void forget_screen();
  void clear_all();
  std::vector<std::string> too_small_notice() const;
  void show_too_small();
  int prompt_row() const;
  std::string take();

  TermCaps caps_;
  Charset charset_;
  bool colour_;
  int columns_;
  int rows_;
  bool title_set_ = false;
  std::string title_;
  std::string out_;

  // What the terminal shows, cell by cell (valid_[i] false: unknown).
  std::array<Cell, kCells> shown_{};
  std::array<bool, kCells> valid_{};
  // The last frame presented.
  std::array<Cell, kCells> model_{};
  int model_col_ = 1;
  int model_row_ = 1;
  bool have_model_ = false;
  std::uint64_t bells_seen_ = 0;

  // The terminal's pen and cursor as far as known.
  bool pen_known_ = false;
  bool fg_known_ = false;
  bool bg_known_ = false;
  Attr pen_;
  bool pen_bold_ = false;
  int cur_x_ = -1;  // 0-based; -1: unknown
  int cur_y_ = -1;
};

}  // namespace hri
