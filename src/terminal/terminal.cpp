// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/clock.h"
#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/charset.h"
#include "terminal/input.h"
#include "terminal/modes.h"
#include "terminal/output.h"
#include "terminal/renderer.h"
#include "terminal/terminal_signals.h"

namespace hri {

namespace {

bool window_size(int fd, int& cols, int& rows) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

std::string size_text(int cols, int rows) {
  return std::to_string(cols) + "x" + std::to_string(rows);
}

std::string term_name() {
  const char* term = std::getenv("TERM");
  return term != nullptr ? term : "";
}

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

}  // namespace

// The parts composed: the output writer, the input reader (with the key
// decoder), the signals, the renderer, the modes; and the clock's waits
// ended by what ends the program.
struct Terminal::Impl {
  Impl(std::unique_ptr<TerminalModes> m, const TermCaps& c, const Charset& charset, int cols,
       int rows, MonotonicClock& clk)
      : clock(clk),
        modes(std::move(m)),
        caps(c),
        renderer(c, charset, colour_wanted(), cols, rows),
        input(STDIN_FILENO, c.keys, charset),
        cols(cols),
        rows(rows) {}

  MonotonicClock& clock;
  std::unique_ptr<TerminalModes> modes;
  TermCaps caps;
  Renderer renderer;
  TerminalOutput output{STDOUT_FILENO};
  TerminalInput input;
  // Taken over with the terminal: until then a stop signal ends the
  // program at once (nothing has been changed to put back).
  std::optional<TerminalSignals> signals;

  int cols;
  int rows;
  std::string title;
  bool taken = false;  // take_over() done
  bool restored = false;
  bool dropping = false;  // keys dropped: the terminal is too small
  std::string out;        // bytes to send

  // The terminal hung up, however that was noticed.
  bool closed() const { return input.closed() || output.hung_up(); }
  bool stopping() const { return (signals && signals->ending()) || closed(); }

  // --- output ---
  void flush_out() {
    output.send(out, [this] { return wait_for_room(); });
    out.clear();
  }

  // Until the terminal takes output again.  Ending (a terminating signal
  // or a break came), a terminal that has stopped taking output (its window
  // frozen, a stalled connection) must not hold the program here.
  bool wait_for_room() {
    pollfd p[2] = {{output.fd(), POLLOUT, 0}, {signals ? signals->fd() : -1, POLLIN, 0}};
    const int n = ::poll(p, 2, stopping() ? 200 : -1);
    if (n > 0 && (p[1].revents & POLLIN)) take_signals();
    return !(n == 0 && stopping());
  }

  // --- signals and resizes ---
  void take_signals() {
    // Ctrl-C drops the output the terminal had not taken yet.
    if (signals && signals->take()) renderer.forget();
  }

  // Reacts to a changed terminal size: a notice while too small, the whole
  // screen again once it fits.
  void handle_resize() {
    if (restored || output.dead()) return;
    if (signals->take_continued()) {
      // Stopped (SIGSTOP) and continued: the shell has had the terminal
      // meanwhile, set its own modes and title and written over the screen.
      modes->raw();
      out += caps.put(caps.smkx);
      out += renderer.title_again();
    }
    window_size(output.fd(), cols, rows);
    renderer.resize(cols, rows);
    drop_keys_while_too_small();
    out += renderer.redraw();
    flush_out();
  }

  // While the notice shows, the screen the keys are meant for is hidden:
  // what is typed meanwhile is dropped (a break still counts), what was
  // typed before stays for the program.  The clock's waits read the keys
  // meanwhile, so that none is left for after.
  void drop_keys_while_too_small() {
    const bool small = renderer.too_small();
    if (small == dropping) return;
    input.read_ready();  // typed before the change: kept, or dropped
    dropping = small;
    input.drop_keys(small);
    watch_input();
  }

  void service() {
    take_signals();
    if (signals && signals->take_resize()) handle_resize();
  }

  void present(const Screen& s) {
    service();
    const std::string bytes = renderer.frame(s);
    if (restored || output.dead()) return;
    out += bytes;
    flush_out();
  }

  // --- input ---
  std::optional<KeyEvent> interrupt() {
    if (signals && signals->end_signal() != 0)
      return KeyEvent{KeyEvent::Kind::kSignal, static_cast<std::uint8_t>(signals->end_signal())};
    if (signals && signals->take_break()) return KeyEvent{KeyEvent::Kind::kBreak, 0};
    // A hang-up ends the program as SIGHUP does, whichever comes first.
    if (closed()) return KeyEvent{KeyEvent::Kind::kSignal, SIGHUP};
    return std::nullopt;
  }

  KeyEvent read_key() {
    for (;;) {
      service();
      if (auto ev = interrupt()) return *ev;
      if (auto key = input.next()) return *key;
      if (input.wait(signals ? signals->fd() : -1)) take_signals();
    }
  }

  // ms of the clock, which may run faster than real time.
  bool wait_for_key(unsigned ms) {
    const double deadline = monotonic_seconds() + ms / 1000.0 / clock.warp();
    for (;;) {
      service();
      if (stopping() || input.has_key()) return true;
      const double left = deadline - monotonic_seconds();
      if (left <= 0) return false;
      if (input.wait(signals->fd(), static_cast<int>(std::ceil(left * 1000.0)))) take_signals();
    }
  }

  std::optional<KeyEvent> pending() {
    service();
    if (!stopping()) input.check_hangup();
    return interrupt();
  }

  // --- the clock's waits end for what ends the program ---
  void attach_clock() {
    clock.watch(signals->fd(), POLLIN, [this](short) {
      service();
      return stopping();
    });
    watch_input();
    clock.set_stop_check([this] { return stopping(); });
  }

  // The clock's waits end when the terminal hangs up; while keys are
  // dropped they also read them.
  void watch_input() {
    clock.watch(input.fd(), dropping ? POLLIN : 0, [this](short revents) {
      input.on_poll(revents);
      return closed();
    });
  }

  void detach_clock() {
    if (signals) clock.unwatch(signals->fd());
    clock.unwatch(input.fd());
    clock.set_stop_check(nullptr);
  }

  void restore() {
    if (restored) return;
    restored = true;
    if (!taken) {
      signals.reset();  // nothing was written, no mode changed
      return;
    }
    detach_clock();
    if (!output.dead()) {
      out += renderer.leave();
      flush_out();
    }
    modes->restore();
    signals.reset();
  }
};

namespace {

// A safety net for ways out that unwind nothing (exit() from elsewhere,
// std::terminate): the terminal open now is put back all the same.
Terminal* g_active = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

void restore_active() {
  if (g_active != nullptr) g_active->restore();
}

void terminate_restoring() {
  restore_active();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

Terminal::Terminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Terminal::~Terminal() { restore(); }

std::unique_ptr<Terminal> Terminal::prepare(const std::string& title, MonotonicClock& clock) {
  const int in_fd = STDIN_FILENO;
  const int out_fd = STDOUT_FILENO;
  if (!::isatty(in_fd) || !::isatty(out_fd))
    throw TerminalRefusal(
        "standard input and output must be a terminal (80x25 or larger); "
        "run it in a terminal window, not with input or output redirected");

  int cols = 0, rows = 0;
  const bool sized = window_size(out_fd, cols, rows);
  if (sized && (cols < kColumns || rows < kRows))
    throw TerminalRefusal("the terminal is " + size_text(cols, rows) +
                          "; it must be at least 80 columns by 25 rows: enlarge the window and "
                          "start again.  " +
                          kWayTo80x25);

  const Charset charset = Charset::from_locale();
  auto modes = std::make_unique<TerminalModes>(in_fd);

  const std::optional<TermCaps> caps = TermCaps::load(nullptr, out_fd);
  if (!caps) {
    if (term_name().empty())
      throw TerminalRefusal("TERM is not set: set it to the terminal in use (e.g. xterm-256color)");
    throw TerminalRefusal("unknown terminal type '" + term_name() +
                          "': set TERM to the terminal in use (e.g. xterm-256color)");
  }
  if (caps->cup.empty())
    throw TerminalRefusal("the terminal type '" + term_name() +
                          "' cannot place the cursor; set TERM to the terminal in use (e.g. "
                          "xterm-256color)");
  if (!sized) {
    cols = caps->columns;
    rows = caps->lines;
    if (cols < kColumns || rows < kRows)
      throw TerminalRefusal("the terminal is " + size_text(cols, rows) +
                            "; it must be at least 80 columns by 25 rows.  " + kWayTo80x25);
  }

  auto impl = std::make_unique<Impl>(std::move(modes), *caps, charset, cols, rows, clock);
  impl->title = title;
  return std::unique_ptr<Terminal>(new Terminal(std::move(impl)));
}

void Terminal::take_over() {
  Impl& t = *impl_;
  if (t.taken || t.restored) return;
  t.signals.emplace();
  t.taken = true;
  t.modes->raw();
  t.out += t.caps.put(t.caps.smkx);  // cursor keys send what terminfo says they send
  t.out += t.renderer.set_title(t.title);
  t.out += t.renderer.clear();
  t.out += t.caps.put(t.caps.cnorm);
  t.flush_out();
  t.attach_clock();
  // A resize before the signals were taken over is seen now.
  int cols = t.cols, rows = t.rows;
  if (window_size(t.output.fd(), cols, rows) && (cols != t.cols || rows != t.rows))
    t.handle_resize();

  g_active = this;
  static bool hooks = false;
  if (!hooks) {
    hooks = true;
    std::atexit(restore_active);
    g_previous_terminate = std::set_terminate(terminate_restoring);
  }
}

std::unique_ptr<Terminal> Terminal::open(const std::string& title, MonotonicClock& clock) {
  std::unique_ptr<Terminal> term = prepare(title, clock);
  term->take_over();
  return term;
}

void Terminal::present(const Screen& screen) { impl_->present(screen); }

KeyEvent Terminal::read_key() {
  if (impl_->restored) return {KeyEvent::Kind::kClosed, 0};
  return impl_->read_key();
}

std::optional<KeyEvent> Terminal::pending_interrupt() { return impl_->pending(); }

bool Terminal::wait_for_key(unsigned ms) {
  if (impl_->restored) return true;
  return impl_->wait_for_key(ms);
}

void Terminal::restore() {
  impl_->restore();
  if (g_active == this) g_active = nullptr;
}

std::size_t Terminal::bytes_written() const { return impl_->output.written(); }
int Terminal::columns() const { return impl_->cols; }
int Terminal::rows() const { return impl_->rows; }
bool Terminal::too_small() const { return impl_->renderer.too_small(); }

}  // namespace hri
