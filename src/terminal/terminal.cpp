#include "terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>

#include "console/screen.h"

// Last: curses and terminfo define many macros.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace hri {

namespace {

// Terminal modes, set once output already sent has drained; a signal
// arriving during that wait must not leave the modes half done.
void set_modes(int fd, const termios& modes) {
  while (::tcsetattr(fd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------------------
// Signals: the handlers only note what arrived and wake whoever waits.

volatile sig_atomic_t g_break = 0;        // Ctrl-C seen, not yet reported
volatile sig_atomic_t g_end_signal = 0;   // first terminating signal
volatile sig_atomic_t g_resized = 0;      // SIGWINCH seen (or SIGCONT: redraw)
volatile sig_atomic_t g_continued = 0;    // SIGCONT seen: modes to set again
int g_wake[2] = {-1, -1};                 // self-pipe: read end, write end

void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGINT) {
    g_break = 1;
  } else if (sig == SIGWINCH) {
    g_resized = 1;
  } else if (sig == SIGCONT) {
    g_continued = 1;
    g_resized = 1;
  } else if (g_end_signal == 0) {
    g_end_signal = sig;
  }
  if (g_wake[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

void ensure_wake_pipe() {
  if (g_wake[0] >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wake[0] = fds[0];
    g_wake[1] = fds[1];
  }
}

void drain_wake_pipe() {
  if (g_wake[0] < 0) return;
  char buf[64];
  while (::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT};
constexpr int kHandledCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

double monotonic_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Cheap (vDSO) clock for rate-limiting the end-of-input check.
long coarse_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The PC colour numbers have blue in bit 0 and red in bit 2; ANSI colour
// numbers (setaf/setab) the other way round.
int pc_to_ansi(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// ---------------------------------------------------------------------------
// terminfo output into a buffer.

std::string* g_sink = nullptr;

int sink_char(int c) {
  if (g_sink != nullptr) g_sink->push_back(static_cast<char>(c));
  return c;
}

const char* string_cap(const char* name) {
  char* s = ::tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

bool flag_cap(const char* name) { return ::tigetflag(name) > 0; }

struct Caps {
  const char* cup = nullptr;
  const char* sgr0 = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  const char* setf = nullptr;
  const char* setb = nullptr;
  const char* bold = nullptr;
  const char* blink = nullptr;
  const char* bel = nullptr;
  const char* clear = nullptr;
  const char* cnorm = nullptr;
  const char* smkx = nullptr;
  const char* rmkx = nullptr;
  const char* cr = nullptr;
  const char* ind = nullptr;
  const char* tsl = nullptr;
  const char* fsl = nullptr;
  int colors = 0;
  bool auto_margins = false;
  bool newline_glitch = false;
  bool status_line = false;
  bool xterm_title = false;  // the "XT" extension: xterm's title sequence works

  void load() {
    cup = string_cap("cup");
    sgr0 = string_cap("sgr0");
    setaf = string_cap("setaf");
    setab = string_cap("setab");
    setf = string_cap("setf");
    setb = string_cap("setb");
    bold = string_cap("bold");
    blink = string_cap("blink");
    bel = string_cap("bel");
    clear = string_cap("clear");
    cnorm = string_cap("cnorm");
    smkx = string_cap("smkx");
    rmkx = string_cap("rmkx");
    cr = string_cap("cr");
    ind = string_cap("ind");
    tsl = string_cap("tsl");
    fsl = string_cap("fsl");
    colors = ::tigetnum("colors");
    auto_margins = flag_cap("am");
    newline_glitch = flag_cap("xenl");
    status_line = flag_cap("hs");
    xterm_title = flag_cap("XT");
  }
};

std::string program_name() {
  const char* n = program_invocation_short_name;
  return (n != nullptr && *n != '\0') ? n : "program";
}

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_name().c_str(), message.c_str());
  std::fflush(stderr);
  std::exit(2);
}

bool window_size(int fd, int& cols, int& rows) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

// Typed characters arrive as wide characters: the locale must decode UTF-8.
void use_utf8_input() {
  std::setlocale(LC_CTYPE, "");
  const char* cs = ::nl_langinfo(CODESET);
  if (cs == nullptr || std::strcmp(cs, "UTF-8") != 0) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  }
}

std::optional<KeyEvent> map_function_key(int key) {
  auto ext = [](int code) { return KeyEvent{KeyEvent::Kind::kExtended, static_cast<std::uint8_t>(code)}; };
  switch (key) {
    case KEY_LEFT: return ext(75);
    case KEY_RIGHT: return ext(77);
    case KEY_UP: return ext(72);
    case KEY_DOWN: return ext(80);
    case KEY_HOME: case KEY_A1: return ext(71);
    case KEY_END: case KEY_C1: return ext(79);
    case KEY_PPAGE: case KEY_A3: return ext(73);
    case KEY_NPAGE: case KEY_C3: return ext(81);
    case KEY_B2: return ext(76);
    case KEY_IC: return ext(82);
    case KEY_DC: return ext(83);
    case KEY_F(11): return ext(133);
    case KEY_F(12): return ext(134);
    case KEY_BACKSPACE: return KeyEvent{KeyEvent::Kind::kChar, 8};
    case KEY_ENTER: return KeyEvent{KeyEvent::Kind::kChar, 13};
    default: break;
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) return ext(59 + (key - KEY_F(1)));
  return std::nullopt;  // a key the PC keyboard has no code for
}

std::optional<KeyEvent> map_character(wint_t ch) {
  if (ch == 127 || ch == 8) return KeyEvent{KeyEvent::Kind::kChar, 8};
  if (ch == 3) return KeyEvent{KeyEvent::Kind::kBreak, 0};  // Ctrl-C read as a byte
  if (ch <= 255) return KeyEvent{KeyEvent::Kind::kChar, static_cast<std::uint8_t>(ch)};
  return std::nullopt;  // beyond Latin-1: no PC code
}

// What the terminal shows in a cell: control characters and characters that
// do not take exactly one column would break the layout.
char32_t printable(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0)) return U'?';
  if (ch >= 0x80 && ::wcwidth(static_cast<wchar_t>(ch)) != 1) return U'?';
  return ch;
}

constexpr int kCells = kColumns * kRows;

}  // namespace

// ---------------------------------------------------------------------------

struct Terminal::Impl {
  int in_fd = STDIN_FILENO;
  int out_fd = STDOUT_FILENO;
  termios saved_modes{};
  bool have_saved_modes = false;
  struct sigaction old_actions[kHandledCount]{};
  struct sigaction old_tstp {};
  struct sigaction old_pipe {};
  bool handlers_installed = false;
  std::terminate_handler old_terminate = nullptr;

  SCREEN* curses = nullptr;
  WINDOW* keys = nullptr;  // a pad: reading from it never redraws anything
  Caps caps;

  int cols = 0;
  int rows = 0;
  bool small = false;
  bool restored = false;
  bool output_dead = false;
  bool closed = false;
  long last_hangup_check = 0;

  std::string out;
  std::size_t written = 0;

  // What the terminal shows, cell by cell (valid[i] false: unknown).
  std::array<Cell, kCells> shown{};
  std::array<bool, kCells> valid{};
  // The last model presented, for redrawing after a resize.
  std::array<Cell, kCells> model{};
  int model_col = 1;
  int model_row = 1;
  bool have_model = false;
  std::uint64_t bells_seen = 0;

  // The terminal's pen and cursor as far as known.
  bool pen_known = false;
  bool fg_known = false;
  bool bg_known = false;
  Attr pen;
  bool pen_bold = false;
  int cur_x = -1;  // 0-based; -1: unknown
  int cur_y = -1;

  // --- output ---
  void put(const char* cap) {
    if (cap == nullptr) return;
    g_sink = &out;
    ::tputs(cap, 1, sink_char);
    g_sink = nullptr;
  }
  void put1(const char* cap, int p1) {
    if (cap != nullptr) put(::tiparm(cap, p1));
  }
  void move_to(int x, int y) {
    if (x == cur_x && y == cur_y) return;
    put(::tiparm(caps.cup, y, x));
    cur_x = x;
    cur_y = y;
  }
  void flush_out() {
    std::size_t done = 0;
    while (done < out.size() && !output_dead) {
      std::size_t chunk = out.size() - done;
      if (g_end_signal != 0) {
        // Ending: a terminal that has stopped taking output (its window
        // frozen, a stalled connection) must not hold the program here.
        pollfd p{out_fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) <= 0 || !(p.revents & POLLOUT)) {
          output_dead = true;
          break;
        }
        chunk = std::min<std::size_t>(chunk, 128);
      }
      ssize_t n = ::write(out_fd, out.data() + done, chunk);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        written += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{out_fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else {
        output_dead = true;  // hung up: nothing more can be shown
        closed = true;
      }
    }
    out.clear();
  }

  void reset_pen() {
    put(caps.sgr0);
    pen_known = true;
    fg_known = bg_known = false;
    pen = Attr{};
    pen_bold = false;
  }

  void set_pen(const Attr& a) {
    const bool many_colours = caps.colors >= 16 && caps.setaf != nullptr;
    const bool want_bold = !many_colours && a.fg >= 8;
    if (pen_known && fg_known && bg_known && pen == a && pen_bold == want_bold) return;
    if (!pen_known || (pen.blink && !a.blink) || (pen_bold && !want_bold)) reset_pen();
    if (caps.colors >= 8) {
      if (!fg_known || pen.fg != a.fg) {
        if (many_colours) {
          put1(caps.setaf, pc_to_ansi(a.fg));
        } else if (caps.setaf != nullptr) {
          put1(caps.setaf, pc_to_ansi(a.fg & 7));
        } else {
          put1(caps.setf, a.fg & 7);  // setf numbers colours as the PC does
        }
        fg_known = true;
      }
      if (!bg_known || pen.bg != a.bg) {
        if (caps.setab != nullptr) {
          put1(caps.setab, pc_to_ansi(a.bg & 7));
        } else {
          put1(caps.setb, a.bg & 7);
        }
        bg_known = true;
      }
    } else {
      fg_known = bg_known = true;  // no colours on this terminal
    }
    if (want_bold && !pen_bold) put(caps.bold);
    if (a.blink && !pen.blink) put(caps.blink);
    pen = a;
    pen_bold = want_bold;
  }

  // --- drawing ---
  bool skip_cell(int x, int y) const {
    // Writing the very last cell of a terminal that wraps without the
    // newline glitch would scroll the whole screen.
    return caps.auto_margins && !caps.newline_glitch && x == cols - 1 && y == rows - 1;
  }

  void draw_cell(int i) {
    const int x = i % kColumns;
    const int y = i / kColumns;
    shown[i] = model[i];
    valid[i] = true;
    if (skip_cell(x, y)) return;
    move_to(x, y);
    set_pen(model[i].attr);
    out += encode_utf8(printable(model[i].ch));
    cur_x = x + 1;
    if (cur_x >= cols) cur_x = cur_y = -1;  // wrap pending: position unknown
  }

  bool differs(int i) const { return !valid[i] || shown[i] != model[i]; }

  // Draws what differs from what the terminal shows.  Unchanged cells
  // between changes on a row are written again when that is shorter than
  // moving the cursor over them.
  void draw_changes() {
    constexpr int kMaxGap = 4;
    for (int y = 0; y < kRows; ++y) {
      int x = 0;
      while (x < kColumns) {
        const int row0 = y * kColumns;
        if (!differs(row0 + x)) {
          ++x;
          continue;
        }
        int last = x;
        int k = x + 1;
        while (k < kColumns && k - last <= kMaxGap) {
          if (differs(row0 + k)) last = k;
          ++k;
        }
        for (int c = x; c <= last; ++c) draw_cell(row0 + c);
        x = last + 1;
      }
    }
  }

  void place_cursor() { move_to(model_col - 1, model_row - 1); }

  void forget_screen() {
    valid.fill(false);
    cur_x = cur_y = -1;
    pen_known = false;
  }

  void clear_all() {
    reset_pen();
    put(caps.clear);
    forget_screen();
    pen_known = true;  // sgr0 just sent
    cur_x = cur_y = 0;
  }

  void show_too_small() {
    clear_all();
    std::string notice = "Terminal too small: " + std::to_string(cols) + "x" +
                         std::to_string(rows) + ", 80x25 needed";
    if (static_cast<int>(notice.size()) > cols) notice.resize(static_cast<std::size_t>(cols));
    move_to(0, 0);
    out += notice;
    cur_x = cur_y = -1;
  }

  void redraw_all() {
    clear_all();
    if (have_model) {
      draw_changes();
      place_cursor();
    }
  }

  // Reacts to a changed terminal size: a notice while too small, the whole
  // screen again once it fits.
  void handle_resize() {
    g_resized = 0;
    if (restored || output_dead) return;
    if (g_continued) {
      // Stopped (SIGSTOP) and continued: the shell has had the terminal
      // meanwhile, set its own modes and written over the screen.
      g_continued = 0;
      raw_modes();
      put(caps.smkx);
    }
    int c = cols, r = rows;
    window_size(out_fd, c, r);
    cols = c;
    rows = r;
    small = cols < kColumns || rows < kRows;
    if (small) {
      show_too_small();
    } else {
      redraw_all();
    }
    flush_out();
  }

  void present(const Screen& s) {
    if (g_resized) handle_resize();
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x) model[(y - 1) * kColumns + (x - 1)] = s.at(x, y);
    model_col = s.cursor_col();
    model_row = s.cursor_row();
    have_model = true;
    const bool ring = s.bells() > bells_seen;
    bells_seen = s.bells();
    if (restored || output_dead || small) return;
    draw_changes();
    place_cursor();
    if (ring) put(caps.bel);
    flush_out();
  }

  // --- input ---
  void check_hangup(int timeout_ms) {
    pollfd p{in_fd, 0, 0};
    if (::poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) closed = true;
  }

  std::optional<KeyEvent> interrupt() {
    if (g_end_signal != 0) return KeyEvent{KeyEvent::Kind::kSignal, static_cast<std::uint8_t>(g_end_signal)};
    if (g_break) {
      g_break = 0;
      return KeyEvent{KeyEvent::Kind::kBreak, 0};
    }
    if (closed) return KeyEvent{KeyEvent::Kind::kClosed, 0};
    return std::nullopt;
  }

  // Blocks until input or a signal arrives.
  void wait_for_input() {
    pollfd p[2] = {{in_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int n = ::poll(p, g_wake[0] >= 0 ? 2 : 1, -1);
    if (n <= 0) return;  // EINTR: the flags tell
    if (p[1].revents & POLLIN) drain_wake_pipe();
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      closed = true;
    } else if (p[0].revents & POLLIN) {
      int avail = 0;
      if (::ioctl(in_fd, FIONREAD, &avail) == 0 && avail == 0) closed = true;  // end of input
    }
  }

  // Typed characters are gathered from their UTF-8 bytes here rather than
  // by wget_wch(), which without waiting drops the first bytes of a
  // character whose last byte has not arrived yet, and swallows the key
  // after a broken sequence.
  int utf8_left = 0;        // continuation bytes still to come
  int utf8_length = 0;      // bytes in the character being gathered
  char32_t utf8_value = 0;

  // One typed byte; a character once its last byte is in.  A sequence
  // broken off is dropped, and the byte that broke it counts on its own.
  std::optional<char32_t> take_byte(unsigned char b) {
    if (utf8_left > 0) {
      if ((b & 0xC0) == 0x80) {
        utf8_value = (utf8_value << 6) | (b & 0x3Fu);
        if (--utf8_left > 0) return std::nullopt;
        // Longer than needed (an overlong form): no character.
        if (utf8_length > 2 && utf8_value < 0x800) return std::nullopt;
        return utf8_value;
      }
      utf8_left = 0;
    }
    if (b < 0x80) return b;
    if (b >= 0xC2 && b <= 0xDF) {
      utf8_left = 1;
      utf8_value = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8_left = 2;
      utf8_value = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8_left = 3;
      utf8_value = b & 0x07u;
    }
    utf8_length = utf8_left + 1;
    return std::nullopt;  // a lead byte, or one that starts no character
  }

  KeyEvent read_key() {
    for (;;) {
      if (g_resized) handle_resize();
      if (auto ev = interrupt()) return *ev;
      const int c = ::wgetch(keys);
      if (c == ERR) {
        wait_for_input();
        continue;
      }
      if (c >= KEY_MIN) {
        utf8_left = 0;
        if (auto ev = map_function_key(c)) return *ev;
        continue;
      }
      if (auto ch = take_byte(static_cast<unsigned char>(c))) {
        if (auto ev = map_character(static_cast<wint_t>(*ch))) return *ev;
      }
    }
  }

  std::optional<KeyEvent> pending() {
    if (g_resized) handle_resize();
    if (!closed && g_end_signal == 0 && !g_break) {
      const long now = coarse_ms();
      if (now - last_hangup_check >= 50) {
        last_hangup_check = now;
        check_hangup(0);
      }
    }
    return interrupt();
  }

  // --- modes ---
  void install_handlers() {
    ensure_wake_pipe();
    for (int i = 0; i < kHandledCount; ++i) {
      struct sigaction old {};
      ::sigaction(kHandledSignals[i], nullptr, &old);
      old_actions[i] = old;
      if (old.sa_handler == SIG_IGN && kHandledSignals[i] != SIGWINCH &&
          kHandledSignals[i] != SIGCONT)
        continue;
      struct sigaction sa {};
      sa.sa_handler = on_signal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = 0;  // no SA_RESTART: blocked reads and waits return
      ::sigaction(kHandledSignals[i], &sa, nullptr);
    }
    // Suspending would leave the terminal in raw mode under the shell.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGTSTP, &ign, &old_tstp);
    // A write into a pipe whose reader has gone (a port trace into a FIFO)
    // would end the process on the spot, the terminal still raw: let the
    // write fail with EPIPE instead, and the program report it.
    ::sigaction(SIGPIPE, &ign, &old_pipe);
    handlers_installed = true;
  }

  void remove_handlers() {
    if (!handlers_installed) return;
    for (int i = 0; i < kHandledCount; ++i) ::sigaction(kHandledSignals[i], &old_actions[i], nullptr);
    ::sigaction(SIGTSTP, &old_tstp, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    handlers_installed = false;
  }

  void raw_modes() {
    termios t = saved_modes;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    t.c_lflag |= ISIG | NOFLSH;  // Ctrl-C stays a signal; no output lost to it
    t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    set_modes(in_fd, t);
  }

  void set_title(const std::string& title) {
    std::string clean;
    for (char c : title)
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
    if (caps.status_line && caps.tsl != nullptr && caps.fsl != nullptr) {
      put(::tiparm(caps.tsl, 0));
      out += clean;
      put(caps.fsl);
    } else if (caps.xterm_title) {
      // No terminfo capability for it; the terminal says it takes xterm's.
      out += "\033]0;" + clean + "\007";
    }
  }

  void restore() {
    if (restored) return;
    restored = true;
    if (!output_dead) {
      reset_pen();
      if (!small) {
        // Below the screen: the next row, scrolling one when there is none.
        if (rows > kRows) {
          move_to(0, kRows);
        } else {
          move_to(0, kRows - 1);
          put(caps.cr);
          if (caps.ind != nullptr) put(caps.ind); else out += "\n";
        }
      } else {
        put(caps.cr);
        if (caps.ind != nullptr) put(caps.ind); else out += "\n";
      }
      put(caps.cnorm);
      put(caps.rmkx);
      flush_out();
    }
    if (have_saved_modes) set_modes(in_fd, saved_modes);
    remove_handlers();
  }
};

namespace {

Terminal::Impl* g_active = nullptr;

void restore_active() {
  if (g_active != nullptr) g_active->restore();
}

std::terminate_handler g_previous_terminate = nullptr;

void terminate_restoring() {
  restore_active();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

// ---------------------------------------------------------------------------

RealClock::RealClock(double warp) : warp_(warp > 0 ? warp : 1.0), start_(monotonic_seconds()) {
  ensure_wake_pipe();
  // The kernel may let a sleep run 50 us long by default; over the detection
  // sweep's 256 waits of 5 ms that alone is 1 %.  Ask for exact wake-ups.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

double RealClock::now() { return (monotonic_seconds() - start_) * warp_; }

void RealClock::sleep_ms(unsigned ms) {
  const double deadline = monotonic_seconds() + static_cast<double>(ms) / 1000.0 / warp_;
  for (;;) {
    if (g_break || g_end_signal != 0 || (g_active != nullptr && g_active->closed)) return;
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(left);
    ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
    pollfd p[2] = {{g_wake[0], POLLIN, 0}, {g_active != nullptr ? g_active->in_fd : -1, 0, 0}};
    const int n = ::ppoll(p, 2, &ts, nullptr);
    if (n > 0) {
      if (p[0].revents & POLLIN) drain_wake_pipe();
      if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) g_active->closed = true;
    }
    if (g_resized && g_active != nullptr) g_active->handle_resize();
  }
}

// ---------------------------------------------------------------------------

Terminal::Terminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Terminal::~Terminal() {
  restore();
  if (g_active == impl_.get()) g_active = nullptr;
}

std::unique_ptr<Terminal> Terminal::open(const std::string& title) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    refuse("standard input and output must be a terminal (80x25 or larger); "
           "run it in a terminal window, not with input or output redirected");

  auto impl = std::make_unique<Impl>();
  Impl& t = *impl;

  int cols = 0, rows = 0;
  const bool sized = window_size(t.out_fd, cols, rows);
  if (sized && (cols < kColumns || rows < kRows))
    refuse("the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
           "; it must be at least 80 columns by 25 rows: enlarge the window and start again");

  use_utf8_input();
  if (::tcgetattr(t.in_fd, &t.saved_modes) != 0) refuse("cannot read the terminal modes");
  t.have_saved_modes = true;
  // Before ncurses starts, so that it installs no handlers of its own.
  t.install_handlers();

  // ncurses writes its start-up sequences (alternate screen and all) into a
  // descriptor that is turned into /dev/null once the terminal modes are
  // set up: everything shown comes from this back end.
  // The terminal type is checked on its own first: a failed newterm()
  // leaves memory behind.
  {
    int err = 0;
    if (::setupterm(nullptr, t.out_fd, &err) != OK) {
      t.remove_handlers();
      const char* term = std::getenv("TERM");
      if (term == nullptr || *term == '\0')
        refuse("TERM is not set: set it to the terminal in use (e.g. xterm-256color)");
      refuse(std::string("unknown terminal type '") + term +
             "': set TERM to the terminal in use (e.g. xterm-256color)");
    }
    ::del_curterm(cur_term);
  }
  const int curses_fd = ::fcntl(t.out_fd, F_DUPFD_CLOEXEC, 3);
  std::FILE* curses_out = curses_fd >= 0 ? ::fdopen(curses_fd, "w") : nullptr;
  ::set_escdelay(25);
  if (curses_out != nullptr) t.curses = ::newterm(nullptr, curses_out, stdin);
  if (t.curses == nullptr) {
    t.remove_handlers();
    const char* term = std::getenv("TERM");
    refuse(std::string("unknown terminal type '") + (term != nullptr ? term : "") +
           "': set TERM to the terminal in use (e.g. xterm-256color)");
  }
  ::cbreak();
  ::noecho();
  ::nonl();
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    ::dup3(null_fd, curses_fd, O_CLOEXEC);  // dup2() would clear close-on-exec
    ::close(null_fd);
  }
  t.keys = ::newpad(1, 1);
  ::keypad(t.keys, TRUE);
  ::wtimeout(t.keys, 0);

  t.caps.load();
  if (t.caps.cup == nullptr) {
    set_modes(t.in_fd, t.saved_modes);
    t.remove_handlers();
    const char* term = std::getenv("TERM");
    refuse(std::string("the terminal type '") + (term != nullptr ? term : "") +
           "' cannot place the cursor; set TERM to the terminal in use (e.g. xterm-256color)");
  }
  if (!sized) {
    cols = ::tigetnum("cols");
    rows = ::tigetnum("lines");
    if (cols < kColumns || rows < kRows) {
      set_modes(t.in_fd, t.saved_modes);
      t.remove_handlers();
      refuse("the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
             "; it must be at least 80 columns by 25 rows");
    }
  }
  t.cols = cols;
  t.rows = rows;

  t.raw_modes();
  t.put(t.caps.smkx);  // cursor keys send what terminfo says they send
  t.set_title(title);
  t.clear_all();
  t.put(t.caps.cnorm);
  t.flush_out();

  g_active = &t;
  static bool hooks = false;
  if (!hooks) {
    hooks = true;
    std::atexit(restore_active);
    g_previous_terminate = std::set_terminate(terminate_restoring);
  }
  return std::unique_ptr<Terminal>(new Terminal(std::move(impl)));
}

void Terminal::present(const Screen& screen) { impl_->present(screen); }

KeyEvent Terminal::read_key() {
  if (impl_->restored) return {KeyEvent::Kind::kClosed, 0};
  return impl_->read_key();
}

std::optional<KeyEvent> Terminal::pending_interrupt() { return impl_->pending(); }

void Terminal::restore() {
  impl_->restore();
  if (g_active == impl_.get()) g_active = nullptr;
}

std::size_t Terminal::bytes_written() const { return impl_->written; }
int Terminal::columns() const { return impl_->cols; }
int Terminal::rows() const { return impl_->rows; }
bool Terminal::too_small() const { return impl_->small; }

}  // namespace hri
