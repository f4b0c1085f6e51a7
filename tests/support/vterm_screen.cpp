// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vterm_screen.h"

#include <vterm.h>

#include <sstream>

#include "console/screen.h"

namespace hri::test {

// vterm_free also frees the screen and the state obtained from the terminal, so screen_ is not
// valid any longer than vt_.
void VTermFree::operator()(VTerm* vt) const { vterm_free(vt); }

namespace {

// ANSI colour order has red in bit 0, the PC's blue; the mapping is its own
// inverse.
int ansi_to_pc(int ansi) { return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi & 4) >> 2); }

// Gives 0 to 15 for a PC colour and keeps the other cases apart from them: -1 for the terminal's
// default, -2 for a direct RGB colour, and 100 plus the index for the palette from 16 up, so that
// 16 gives 116.
int pc_colour(const VTermColor& c, bool bold, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  const int idx = c.indexed.idx;
  if (idx >= 16) return 100 + idx;
  // The low three bits are reordered and the bright bit is kept: ANSI 9, bright red, gives 4 | 8 =
  // 12.
  int pc = ansi_to_pc(idx & 7) | (idx & 8);
  // Bold text counts as the bright colour: ANSI 3 gives 6, and 14 with bold. A colour that is
  // already bright stays as it is, and a background is never raised.
  if (foreground && bold && pc < 8) pc += 8;
  return pc;
}

std::string cell_text(const VTermScreenCell& cell) {
  std::string s;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    // libvterm puts -1 into the cell that the right half of a double-width character covers. Such
    // a cell gives an empty text, as an unwritten one does, and the callers show both as a space.
    if (cell.chars[i] == static_cast<std::uint32_t>(-1)) break;
    s += encode_utf8(static_cast<char32_t>(cell.chars[i]));
  }
  return s;
}

VTermKey vterm_key(Key k) {
  switch (k) {
    case Key::kEnter:
      return VTERM_KEY_ENTER;
    case Key::kTab:
      return VTERM_KEY_TAB;
    case Key::kBackspace:
      return VTERM_KEY_BACKSPACE;
    case Key::kEscape:
      return VTERM_KEY_ESCAPE;
    case Key::kUp:
      return VTERM_KEY_UP;
    case Key::kDown:
      return VTERM_KEY_DOWN;
    case Key::kLeft:
      return VTERM_KEY_LEFT;
    case Key::kRight:
      return VTERM_KEY_RIGHT;
    case Key::kInsert:
      return VTERM_KEY_INS;
    case Key::kDelete:
      return VTERM_KEY_DEL;
    case Key::kHome:
      return VTERM_KEY_HOME;
    case Key::kEnd:
      return VTERM_KEY_END;
    case Key::kPageUp:
      return VTERM_KEY_PAGEUP;
    case Key::kPageDown:
      return VTERM_KEY_PAGEDOWN;
    default:
      break;
  }
  // Whatever has no case above is taken for a function key and numbered by its distance from kF1,
  // so kF1 gives 1. The function keys must therefore follow one another in Key, and any other new
  // key needs a case of its own.
  const int f = static_cast<int>(k) - static_cast<int>(Key::kF1) + 1;
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(f));
}

// Bytes of a Latin-1 terminal as the UTF-8 libvterm reads, and back.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string s;
  // The cast to unsigned char keeps bytes from 0x80 up from turning negative: 0xE4 becomes U+00E4,
  // which is C3 A4 in UTF-8.
  for (char c : bytes) s += encode_utf8(static_cast<unsigned char>(c));
  return s;
}

std::string utf8_to_latin1(std::string_view text) {
  std::string s;
  // A character beyond Latin-1 becomes one '?', so the number of characters stays the same.
  for (char32_t cp : decode_utf8(text)) s += static_cast<char>(cp <= 0xFF ? cp : '?');
  return s;
}

}  // namespace

// libvterm's C callbacks. Each gets the VtScreen as its user pointer and stores what it is told
// there, for the tests to read.
struct VtCallbacks {
  static void output(const char* s, std::size_t len, void* user) {
    // Everything the terminal sends to the program comes this way: the codes of keys, and also
    // libvterm's answers to queries.
    static_cast<VtScreen*>(user)->typed_.append(s, len);
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursor_visible_ = val->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        // Set once and not cleared on the way back, so a test can still tell after the program's
        // end that the alternate screen was used.
        if (val->boolean) self->altscreen_seen_ = true;
        break;
      case VTERM_PROP_TITLE:
        self->title_ = val->string != nullptr ? val->string : "";
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtScreen*>(user)->bells_;
    return 1;
  }
  // Receives a line that scrolls off the top. Empty cells become spaces, so columns still line up
  // in the stored row.
  static int pushline(int cols, const VTermScreenCell* cells, void* user) {
    std::string row;
    for (int i = 0; i < cols; ++i) {
      std::string t = cell_text(cells[i]);
      row += t.empty() ? " " : t;
    }
    static_cast<VtScreen*>(user)->scrollback_.push_back(row);
    return 1;
  }
  // xterm's title stack, which libvterm leaves to its user: CSI 22 t
  // pushes the title, CSI 23 t pops it.
  static int csi(const char* leader, const long args[], int argcount, const char* intermed,
                 char command, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    // Only the plain form of CSI t with an argument is handled; 0 tells libvterm that the sequence
    // was not taken.
    if (command != 't' || leader != nullptr || intermed != nullptr || argcount < 1) return 0;
    // CSI_ARG strips the flag that libvterm keeps in the same number to mark a following
    // sub-argument.
    const long op = CSI_ARG(args[0]);
    if (op == 22) {
      self->title_stack_.push_back(self->title_);
    } else if (op == 23 && !self->title_stack_.empty()) {
      // The title is copied before its entry is removed. A pop on an empty stack leaves the title
      // alone.
      self->title_ = self->title_stack_.back();
      self->title_stack_.pop_back();
    }
    return 1;
  }
};

// libvterm is given this as the user pointer, so the object must stay at its address while the
// terminal lives. vterm_new takes rows before columns.
VtScreen::VtScreen(int columns, int rows, bool latin1)
    : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows), latin1_(latin1) {
  // UTF-8 is on for a Latin-1 terminal too, because write() converts its bytes first.
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), VtCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_.get());
  // Static, because libvterm keeps the pointer and not a copy. The entries go by position, so a
  // handler in the wrong slot would be called for another event.
  static const VTermScreenCallbacks callbacks = {nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 VtCallbacks::settermprop,
                                                 VtCallbacks::bell,
                                                 nullptr,
                                                 VtCallbacks::pushline,
                                                 nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  static const VTermParserCallbacks fallbacks = {nullptr, nullptr, nullptr, VtCallbacks::csi,
                                                 nullptr, nullptr, nullptr};
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
  // Without this libvterm ignores a program's switch to the alternate screen, and settermprop
  // would not hear of it.
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes last: libvterm needs it before first use, and the properties it sets already
  // reach the callbacks.
  vterm_screen_reset(screen_, 1);
}

void VtScreen::write(std::string_view bytes) {
  const std::string converted = latin1_ ? latin1_to_utf8(bytes) : std::string(bytes);
  // A sequence split between two calls is still understood, since the parser keeps its state from
  // one to the next.
  vterm_input_write(vt_.get(), converted.data(), converted.size());
  vterm_screen_flush_damage(screen_);
}

void VtScreen::resize(int columns, int rows) {
  // The sizes kept here bound cell(), row() and the dumps, so they must change together with the
  // terminal's.
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_.get(), rows, columns);
}

void VtScreen::type(std::string_view text) {
  // libvterm would encode the text as UTF-8. A Latin-1 terminal sends "ä" as the single byte E4,
  // so the bytes are added to typed_ directly.
  if (latin1_) {
    typed_ += utf8_to_latin1(text);
    return;
  }
  for (char32_t cp : decode_utf8(text)) vterm_keyboard_unichar(vt_.get(), cp, VTERM_MOD_NONE);
}

void VtScreen::key(Key k) { vterm_keyboard_key(vt_.get(), vterm_key(k), VTERM_MOD_NONE); }

// The swap empties typed_, so each call gives only what was sent since the last one.
std::string VtScreen::take_typed() {
  std::string s;
  s.swap(typed_);
  return s;
}

std::string VtScreen::text_at(int col, int r, int len) const {
  std::string s;
  // Stops at the right edge: on 80 columns, five cells from column 78 give three.
  for (int c = col; c < col + len && c <= columns_; ++c) {
    std::string t = cell(c, r).text;
    s += t.empty() ? " " : t;
  }
  return s;
}

bool VtScreen::text_is(int col, int r, std::string_view text) const {
  // The length is taken in characters, since one "ä" is one cell but two bytes. A text that would
  // run past the right edge never matches, as text_at returns less.
  return text_at(col, r, static_cast<int>(decode_utf8(text).size())) == text;
}

std::string VtScreen::row(int r) const { return text_at(1, r, columns_); }

std::string VtScreen::screen_text() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) s += '\n';
    s += row(r);
  }
  return s;
}

std::string VtScreen::dump() const {
  std::ostringstream os;
  os << "screen " << columns_ << "x" << rows_ << ", cursor at column " << cursor_col() << ", row "
     << cursor_row() << (cursor_visible_ ? "" : " (hidden)") << ":\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string line = row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    os << (r < 10 ? " " : "") << r << "|" << line << "\n";
  }
  return os.str();
}

CellInfo VtScreen::cell(int col, int r) const {
  CellInfo info;
  // A place outside the screen gives the default CellInfo and does not reach libvterm.
  if (col < 1 || col > columns_ || r < 1 || r > rows_) return info;
  VTermScreenCell c{};
  // Callers count from 1 with the column first; libvterm counts from 0 with the row first.
  VTermPos pos{r - 1, col - 1};
  if (!vterm_screen_get_cell(screen_, pos, &c)) return info;
  info.text = cell_text(c);
  // Bold is read before the colours, because pc_colour needs it for the foreground.
  info.bold = c.attrs.bold != 0;
  info.blink = c.attrs.blink != 0;
  info.fg = pc_colour(c.fg, info.bold, true);
  info.bg = pc_colour(c.bg, false, false);
  return info;
}

// The attributes the next character written would get. They come from the terminal's state, as no
// cell need show them yet.
CellInfo VtScreen::pen() const {
  VTermState* state = vterm_obtain_state(vt_.get());
  CellInfo info;
  // One union takes each answer in turn, so every value must be used before the next query
  // overwrites it.
  VTermValue v{};
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  info.bold = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
  info.blink = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  info.fg = pc_colour(v.color, info.bold, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  info.bg = pc_colour(v.color, false, false);
  return info;
}

int VtScreen::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  // libvterm counts from 0; the 1 makes the result fit cell() and text_at().
  return pos.col + 1;
}

int VtScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.row + 1;
}

}  // namespace hri::test
