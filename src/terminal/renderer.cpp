// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/renderer.h"

#include <algorithm>
#include <vector>

namespace hri {

namespace {

// The PC colour numbers have blue in bit 0 and red in bit 2; ANSI colour
// numbers (setaf/setab) the other way round.
int pc_to_ansi(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// xterm's title stack (XTWINOPS): push both titles, pop both.
constexpr const char* kPushTitle = "\033[22;0t";
constexpr const char* kPopTitle = "\033[23;0t";

bool blank(const Cell& c) { return c.ch == U' ' && c.attr.bg == 0; }

// The length of text's longest word.
int longest_word(const std::string& text) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    longest = std::max(longest, end - i);
    i = end + 1;
  }
  return static_cast<int>(longest);
}

// text in rows of at most width characters, broken between words (a word
// longer than a row is broken where the row ends).
std::vector<std::string> wrap_words(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> rows;
  std::string row;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    std::string word = text.substr(i, end - i);
    i = end + 1;
    while (!word.empty()) {
      const std::size_t room = row.empty() ? w : (row.size() + 1 < w ? w - row.size() - 1 : 0);
      if (word.size() <= room) {
        row += (row.empty() ? "" : " ") + word;
        word.clear();
      } else if (row.empty()) {
        rows.push_back(word.substr(0, w));
        word.erase(0, w);
      } else {
        rows.push_back(row);
        row.clear();
      }
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

}  // namespace

Renderer::Renderer(const TermCaps& caps, const Charset& charset, bool colour, int columns, int rows)
    : caps_(caps), charset_(charset), colour_(colour), columns_(columns), rows_(rows) {}

std::string Renderer::take() {
  std::string s;
  s.swap(out_);
  return s;
}

void Renderer::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  forget_screen();
}

void Renderer::move_to(int x, int y) {
  if (x == cur_x_ && y == cur_y_) return;
  out_ += caps_.put(caps_.cup, y, x);
  cur_x_ = x;
  cur_y_ = y;
}

void Renderer::reset_pen() {
  put(caps_.sgr0);
  pen_known_ = true;
  fg_known_ = bg_known_ = false;
  pen_ = Attr{};
  pen_bold_ = false;
}

void Renderer::set_pen(const Attr& a) {
  const bool colours = colour_ && caps_.colors >= 8;
  const bool many_colours = caps_.colors >= 16 && !caps_.setaf.empty();
  const bool want_bold = colours && !many_colours && a.fg >= 8;
  if (pen_known_ && fg_known_ && bg_known_ && pen_ == a && pen_bold_ == want_bold) return;
  if (!pen_known_ || (pen_.blink && !a.blink) || (pen_bold_ && !want_bold)) reset_pen();
  if (colours) {
    if (!fg_known_ || pen_.fg != a.fg) {
      if (many_colours) {
        out_ += caps_.put(caps_.setaf, pc_to_ansi(a.fg));
      } else if (!caps_.setaf.empty()) {
        out_ += caps_.put(caps_.setaf, pc_to_ansi(a.fg & 7));
      } else {
        out_ += caps_.put(caps_.setf, a.fg & 7);  // setf numbers colours as the PC does
      }
      fg_known_ = true;
    }
    if (!bg_known_ || pen_.bg != a.bg) {
      if (!caps_.setab.empty()) {
        out_ += caps_.put(caps_.setab, pc_to_ansi(a.bg & 7));
      } else {
        out_ += caps_.put(caps_.setb, a.bg & 7);
      }
      bg_known_ = true;
    }
  } else {
    fg_known_ = bg_known_ = true;  // no colours on this terminal, or none wanted
  }
  if (want_bold && !pen_bold_) put(caps_.bold);
  if (a.blink && !pen_.blink) put(caps_.blink);
  pen_ = a;
  pen_bold_ = want_bold;
}

// Writing the very last cell of a terminal that wraps without the newline
// glitch would scroll the whole screen.
bool Renderer::skip_cell(int x, int y) const {
  return caps_.auto_margins && !caps_.newline_glitch && x == columns_ - 1 && y == rows_ - 1;
}

void Renderer::draw_cell(int i) {
  const int x = i % kColumns;
  const int y = i / kColumns;
  shown_[i] = model_[i];
  valid_[i] = true;
  if (skip_cell(x, y)) return;
  move_to(x, y);
  set_pen(model_[i].attr);
  out_ += charset_.encode(model_[i].ch);
  cur_x_ = x + 1;
  if (cur_x_ >= columns_) cur_x_ = cur_y_ = -1;  // wrap pending: position unknown
}

void Renderer::draw_changes() {
  constexpr int kMaxGap = 4;
  for (int y = 0; y < kRows; ++y) {
    const int row0 = y * kColumns;
    int x = 0;
    while (x < kColumns) {
      if (!differs(row0 + x)) {
        ++x;
        continue;
      }
      int last = x;
      for (int k = x + 1; k < kColumns && k - last <= kMaxGap; ++k)
        if (differs(row0 + k)) last = k;
      for (int c = x; c <= last; ++c) draw_cell(row0 + c);
      x = last + 1;
    }
  }
}

void Renderer::forget_screen() {
  valid_.fill(false);
  cur_x_ = cur_y_ = -1;
  pen_known_ = false;
}

void Renderer::forget() { forget_screen(); }

void Renderer::clear_all() {
  reset_pen();
  put(caps_.clear);
  forget_screen();
  pen_known_ = true;  // sgr0 just sent
  cur_x_ = cur_y_ = 0;
}

// The notice's text, from the whole one with the way out down to the size
// needed alone, the longest that fits the terminal, wrapped between words
// in rows of at most its width: the size needed (80x25) is the last thing
// left out.
std::vector<std::string> Renderer::too_small_notice() const {
  const std::string size = std::to_string(columns_) + "x" + std::to_string(rows_);
  const std::string needed = size + ", 80x25 needed";
  const std::string texts[] = {
      "Terminal too small: " + needed + ". " + kWayTo80x25,
      "Terminal too small: " + needed + ".",
      needed,
      "80x25 needed",
      "80x25",
  };
  std::vector<std::string> rows;
  for (const std::string& text : texts) {
    rows = wrap_words(text, columns_);
    if (static_cast<int>(rows.size()) <= rows_ && longest_word(text) <= columns_) break;
  }
  if (static_cast<int>(rows.size()) > rows_) rows.resize(static_cast<std::size_t>(rows_));
  return rows;
}

void Renderer::show_too_small() {
  clear_all();
  const std::vector<std::string> notice = too_small_notice();
  for (std::size_t y = 0; y < notice.size(); ++y) {
    std::string row = notice[y];
    // The very last cell is left alone where writing it would scroll.
    const int last = rows_ - 1;
    if (static_cast<int>(y) == last && static_cast<int>(row.size()) == columns_ &&
        skip_cell(columns_ - 1, last))
      row.pop_back();
    move_to(0, static_cast<int>(y));
    out_ += row;
    cur_x_ = cur_y_ = -1;
  }
}

std::string Renderer::clear() {
  clear_all();
  return take();
}

std::string Renderer::redraw() {
  if (too_small()) {
    show_too_small();
  } else {
    clear_all();
    if (have_model_) {
      draw_changes();
      move_to(model_col_ - 1, model_row_ - 1);
    }
  }
  return take();
}

std::string Renderer::frame(const Screen& s) {
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) model_[(y - 1) * kColumns + (x - 1)] = s.at(x, y);
  model_col_ = s.cursor_col();
  model_row_ = s.cursor_row();
  have_model_ = true;
  const bool ring = s.bells() > bells_seen_;
  bells_seen_ = s.bells();
  if (too_small()) return "";
  draw_changes();
  move_to(model_col_ - 1, model_row_ - 1);
  if (ring) put(caps_.bel);
  return take();
}

std::string Renderer::set_title(const std::string& title) {
  title_.clear();
  for (char c : title)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) title_ += c;
  if (caps_.status_line && !caps_.tsl.empty() && !caps_.fsl.empty()) {
    title_set_ = true;
  } else if (caps_.xterm_title) {
    // No terminfo capability for it; the terminal says it takes xterm's.
    out_ += kPushTitle;
    title_set_ = true;
  }
  return title_again();
}

std::string Renderer::title_again() {
  if (title_set_) {
    if (caps_.status_line && !caps_.tsl.empty() && !caps_.fsl.empty()) {
      out_ += caps_.put(caps_.tsl, 0);
      out_ += title_;
      put(caps_.fsl);
    } else {
      out_ += "\033]0;" + title_ + "\007";
    }
  }
  return take();
}

// The row (1-based; kRows + 1: below the screen) where the shell's prompt
// can start from where the program left its cursor: that row when the
// cursor is at the start of an empty row, else the next one.
int Renderer::prompt_row() const {
  const int row0 = (model_row_ - 1) * kColumns;
  const bool empty_row =
      std::all_of(model_.begin() + row0, model_.begin() + row0 + kColumns, blank);
  return model_col_ == 1 && empty_row ? model_row_ : model_row_ + 1;
}

std::string Renderer::leave() {
  reset_pen();
  // On a taller terminal the prompt comes below the screen; on one of
  // exactly 25 rows it scrolls the screen only when it must.
  const int row = too_small() ? rows_ + 1 : rows_ > kRows ? kRows + 1 : prompt_row();
  if (row <= rows_) {
    move_to(0, row - 1);
  } else {
    if (!too_small()) move_to(0, kRows - 1);
    put(caps_.cr);
    if (!caps_.ind.empty())
      put(caps_.ind);
    else
      out_ += "\n";
  }
  put(caps_.cnorm);
  put(caps_.rmkx);
  if (title_set_) {
    if (caps_.status_line && !caps_.tsl.empty() && !caps_.fsl.empty()) {
      if (!caps_.dsl.empty()) {
        put(caps_.dsl);
      } else {
        out_ += caps_.put(caps_.tsl, 0);
        put(caps_.fsl);
      }
    } else {
      // Cleared, and the title the terminal had taken back off its stack
      // where it keeps one.
      out_ += "\033]0;\007";
      out_ += kPopTitle;
    }
    title_set_ = false;
  }
  return take();
}

}  // namespace hri
