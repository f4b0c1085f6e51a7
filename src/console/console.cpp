#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace hri {

namespace {

// The attribute the programs start with: light grey on black, no blink.
constexpr Attr kStartAttr{7, 0, false};

// At most this many characters on a typed input line; more are ignored.
constexpr std::size_t kMaxLine = 126;

std::string pad_left(std::string s, int width) {
  if (width > 0 && s.size() < static_cast<std::size_t>(width))
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// The exact decimal expansion of |v| (a finite long double), with at least
// `decimals` digits after the point: every binary fraction has a finite one.
// (to_chars is independent of the locale, unlike printf.)
std::string exact_decimal(long double v, int decimals) {
  int frac_digits = decimals;
  if (v != 0.0L) {
    int bits = std::numeric_limits<long double>::digits - 1 - std::ilogb(v);
    if (bits > frac_digits) frac_digits = bits;
  }
  std::vector<char> buf(128 + static_cast<std::size_t>(frac_digits));
  for (;;) {
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                                   frac_digits);
    if (ec == std::errc()) return std::string(buf.data(), end);
    buf.resize(buf.size() * 2);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An integer in its typed form: optional sign, then decimal digits or "$"
// and hexadecimal digits.  Decimal values must fit 32 bits signed; a
// hexadecimal value is a 32-bit pattern ($FFFFFFFF is -1).
std::int32_t parse_integer(const std::string& t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::uint64_t mag = 0;
  if (i < t.size() && t[i] == '$') {
    ++i;
    if (i == t.size()) raise_run_error(106);
    for (; i < t.size(); ++i) {
      int h = hex_value(t[i]);
      if (h < 0) raise_run_error(106);
      mag = mag * 16 + static_cast<unsigned>(h);
      if (mag > 0xFFFFFFFFull) raise_run_error(106);
    }
    auto pattern = static_cast<std::uint32_t>(mag);
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  if (i == t.size()) raise_run_error(106);
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) raise_run_error(106);
    mag = mag * 10 + static_cast<unsigned>(t[i] - '0');
    if (mag > 0x80000000ull) raise_run_error(106);
  }
  if (!negative && mag > 0x7FFFFFFFull) raise_run_error(106);
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(mag))
                  : static_cast<std::int32_t>(mag);
}

// A real in its typed form: optional sign, digits, optionally a point and
// fraction digits, optionally "E" or "e", an optional sign and exponent
// digits (below 64 in size).  Beyond the real's largest magnitude: 205.
Real parse_real(const std::string& t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  auto digits = [&] {
    std::size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    return i - start;
  };
  if (digits() == 0) raise_run_error(106);
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (digits() == 0) raise_run_error(106);
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t start = i;
    if (digits() == 0) raise_run_error(106);
    int exponent = 0;
    for (std::size_t k = start; k < i; ++k) {
      exponent = exponent * 10 + (t[k] - '0');
      if (exponent >= 64) raise_run_error(106);
    }
  }
  if (i != t.size()) raise_run_error(106);
  // The form is checked: from_chars gives the nearest long double, whatever
  // the locale's decimal point.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  long double v = 0.0L;
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) raise_run_error(205);
  if (ec != std::errc() || end != t.data() + t.size()) raise_run_error(106);
  return checked(v);
}

}  // namespace

std::string format_real(Real x, int width, int decimals) {
  long double v = x.value();
  if (decimals < 0) decimals = 0;
  if (decimals > 100) decimals = 100;
  if (!std::isfinite(v)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%Lf", v);
    return pad_left(buf, width);
  }
  const bool negative = v < 0.0L;
  long double mag = std::fabs(v);
  std::string digits;  // without the point
  std::size_t int_len;
  if (mag < std::pow(10.0L, -(decimals + 1))) {
    // Below half a unit of the last place whatever the rounding: zero.
    digits.assign(static_cast<std::size_t>(decimals) + 1, '0');
    int_len = 1;
  } else {
    std::string exact = exact_decimal(mag, decimals);
    std::size_t point = exact.find('.');
    if (point == std::string::npos) point = exact.size();
    int_len = point;
    digits = exact.substr(0, point);
    std::string frac = point < exact.size() ? exact.substr(point + 1) : std::string();
    frac.resize(std::max(frac.size(), static_cast<std::size_t>(decimals) + 1), '0');
    digits += frac.substr(0, static_cast<std::size_t>(decimals));
    // Exact digits: the first dropped one decides, a half goes away from zero.
    if (frac[static_cast<std::size_t>(decimals)] >= '5') {
      std::size_t k = digits.size();
      while (k > 0) {
        --k;
        if (digits[k] == '9') {
          digits[k] = '0';
        } else {
          ++digits[k];
          break;
        }
        if (k == 0) {
          digits.insert(0, 1, '1');
          ++int_len;
        }
      }
    }
  }
  std::string s = negative ? "-" : "";
  s += digits.substr(0, int_len);
  if (decimals > 0) {
    s += '.';
    s += digits.substr(int_len);
  }
  return pad_left(std::move(s), width);
}

std::string format_int(long v, int width) { return pad_left(std::to_string(v), width); }

Console::Console(Display& display, Keyboard& keyboard, Clock& clock)
    : display_(display), keyboard_(keyboard), clock_(clock) {
  screen_.attr = kStartAttr;
}

void Console::text_mode() {
  screen_.attr = kStartAttr;
  screen_.clear();
}

void Console::clear_screen() { screen_.clear(); }

void Console::clear_to_eol() { screen_.clear_to_eol(); }

void Console::go_to(int col, int row) { screen_.set_cursor(col, row); }

void Console::text_color(int n) {
  n &= 0xFF;
  if (n <= 15) {
    screen_.attr.fg = static_cast<std::uint8_t>(n);
    screen_.attr.blink = false;
  } else {
    screen_.attr.fg = static_cast<std::uint8_t>(n & 15);
    screen_.attr.blink = true;
  }
}

void Console::text_background(int n) { screen_.attr.bg = static_cast<std::uint8_t>(n & 7); }

void Console::write(std::string_view utf8) {
  check_break();
  screen_.put_text(utf8);
}

void Console::write_line(std::string_view utf8) {
  check_break();
  screen_.put_text(utf8);
  screen_.put(U'\r');
  screen_.put(U'\n');
}

void Console::write_char(char32_t ch, int width) {
  check_break();
  for (int i = 1; i < width; ++i) screen_.put(U' ');
  screen_.put(ch);
}

void Console::write_int(long value, int width) { write(format_int(value, width)); }

void Console::write_real(Real x, int width, int decimals) {
  write(format_real(x, width, decimals));
}

void Console::check_break() {
  if (auto ev = keyboard_.pending_interrupt()) end_by(*ev);
}

void Console::end_by(const KeyEvent& ev) {
  if (ev.kind != KeyEvent::Kind::kSignal) {
    screen_.put_text("^C");
    screen_.put(U'\r');
    screen_.put(U'\n');
    display_.present(screen_);
    throw ProgramExit{255};
  }
  display_.present(screen_);
  throw ProgramExit{128 + ev.code};
}

KeyEvent Console::next_key() {
  check_break();
  display_.present(screen_);
  KeyEvent ev = keyboard_.read_key();
  if (ev.kind == KeyEvent::Kind::kBreak || ev.kind == KeyEvent::Kind::kClosed ||
      ev.kind == KeyEvent::Kind::kSignal)
    end_by(ev);
  return ev;
}

std::uint8_t Console::read_key() {
  if (pending_scan_ >= 0) {
    check_break();
    auto code = static_cast<std::uint8_t>(pending_scan_);
    pending_scan_ = -1;
    return code;
  }
  KeyEvent ev = next_key();
  if (ev.kind == KeyEvent::Kind::kExtended) {
    pending_scan_ = ev.code;
    return 0;
  }
  return ev.code;
}

void Console::erase_back() {
  int col = screen_.cursor_col();
  int row = screen_.cursor_row();
  if (col > 1) {
    --col;
  } else if (row > 1) {
    col = kColumns;
    --row;
  } else {
    return;
  }
  screen_.at(col, row) = Cell{U' ', screen_.attr};
  screen_.set_cursor(col, row);
}

void Console::read_line() {
  std::string typed;
  for (;;) {
    KeyEvent ev = next_key();
    if (ev.kind != KeyEvent::Kind::kChar) continue;  // cursor and function keys
    std::uint8_t c = ev.code;
    if (c == 13) break;
    if (c == 8 || c == 127) {
      if (!typed.empty()) {
        typed.pop_back();
        erase_back();
      }
    } else if (c == 27) {
      while (!typed.empty()) {
        typed.pop_back();
        erase_back();
      }
    } else if (c >= 32 && typed.size() < kMaxLine) {
      typed += static_cast<char>(c);
      screen_.put(static_cast<char32_t>(c));
    }
  }
  screen_.put(U'\r');
  screen_.put(U'\n');
  line_ = typed + "\r\n";
  line_pos_ = 0;
  line_used_up_ = false;
}

std::string Console::read_token() {
  pending_scan_ = -1;
  for (;;) {
    if (!line_used_up_) {
      while (line_pos_ < line_.size() && static_cast<unsigned char>(line_[line_pos_]) <= ' ')
        ++line_pos_;
      if (line_pos_ < line_.size()) break;
      line_used_up_ = true;
    }
    read_line();
  }
  std::size_t start = line_pos_;
  while (line_pos_ < line_.size() && static_cast<unsigned char>(line_[line_pos_]) > ' ')
    ++line_pos_;
  return line_.substr(start, line_pos_ - start);
}

std::int32_t Console::read_longint() { return parse_integer(read_token()); }

Real Console::read_real() { return parse_real(read_token()); }

void Console::read_rest_of_line() {
  line_.clear();
  line_pos_ = 0;
  line_used_up_ = true;
}

void Console::delay(unsigned ms) {
  display_.present(screen_);
  clock_.sleep_ms(ms);
  check_break();
}

bool Console::key_within(unsigned ms) {
  check_break();
  if (pending_scan_ >= 0) return true;
  display_.present(screen_);
  const bool key = keyboard_.wait_for_key(ms);
  check_break();
  return key;
}

void Console::flush() { display_.present(screen_); }

void Console::halt(int code) { throw ProgramExit{code}; }

void Console::write_error_report(const RunError& error) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", error.code,
                static_cast<unsigned>(error.where >> 16),
                static_cast<unsigned>(error.where & 0xFFFF));
  screen_.put_text(buf);
  screen_.put(U'\r');
  screen_.put(U'\n');
}

int run_dialog(Console& console, const std::function<void()>& dialog) {
  try {
    dialog();
    console.flush();
    return 0;
  } catch (const RunError& error) {
    console.write_error_report(error);
    console.flush();
    return error.code;
  } catch (const ProgramExit& exit) {
    console.flush();
    return exit.code;
  } catch (...) {
    console.flush();
    throw;
  }
}

}  // namespace hri
