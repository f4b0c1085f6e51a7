#include "terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>

#include "base/unique_fd.h"
#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/charset.h"
#include "terminal/clock.h"
#include "terminal/keys.h"
#include "terminal/modes.h"
#include "terminal/renderer.h"
#include "terminal/signals.h"

namespace hri {

namespace {

// Cheap (vDSO) clock for rate-limiting the hang-up check.
long coarse_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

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

// A descriptor of the terminal on fd of this program's own, non-blocking
// without touching the shell's; invalid when the terminal can't be opened
// again.
UniqueFd open_own(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

}  // namespace

struct Terminal::Impl {
  Impl(std::unique_ptr<TerminalModes> m, const TermCaps& c, const Charset& charset, int cols,
       int rows, MonotonicClock& clk)
      : clock(clk),
        modes(std::move(m)),
        caps(c),
        renderer(c, charset, colour_wanted(), cols, rows),
        keys(c.keys, charset),
        cols(cols),
        rows(rows) {}

  int in_fd = STDIN_FILENO;
  UniqueFd own_out = open_own(STDOUT_FILENO);
  int out_fd = own_out ? own_out.get() : STDOUT_FILENO;
  MonotonicClock& clock;
  std::unique_ptr<TerminalModes> modes;
  // Ctrl-C, the terminating signals, resizes and going on after a stop,
  // read as input; suspending (which would leave the terminal raw under the
  // shell) and SIGPIPE (a trace into a pipe whose reader has gone must fail
  // with EPIPE, reported, not end the process on the spot) ignored.
  std::optional<SignalWatch> signals{
      std::in_place,
      std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT},
      std::initializer_list<int>{SIGTSTP, SIGPIPE}, std::initializer_list<int>{SIGWINCH, SIGCONT}};
  TermCaps caps;
  Renderer renderer;
  KeyDecoder keys;
  std::deque<KeyEvent> typed;  // decoded, not yet read
  double escape_deadline = 0;  // when held bytes of a key sequence stand alone

  int cols;
  int rows;
  std::string title;
  bool taken = false;  // take_over() done
  bool restored = false;
  bool output_dead = false;
  bool closed = false;         // the terminal hung up
  bool break_pending = false;  // Ctrl-C seen, not yet reported
  int end_signal = 0;          // the first terminating signal
  bool resized = false;        // SIGWINCH seen (or SIGCONT: redraw)
  bool continued = false;      // SIGCONT seen: modes to set again
  long last_hangup_check = 0;

  std::string out;
  std::size_t written = 0;

  bool stopping() const { return break_pending || end_signal != 0 || closed; }

  // --- output ---
  // Writes go through a descriptor of the terminal's own, non-blocking, so
  // that a terminal which stops taking output never holds the program in a
  // write while a signal waits to be read.
  void flush_out() {
    std::size_t done = 0;
    while (done < out.size() && !output_dead) {
      const ssize_t n = ::write(out_fd, out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        written += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        wait_for_room();
      } else {
        output_dead = true;  // hung up: nothing more can be shown
        closed = true;
      }
    }
    out.clear();
  }

  // Until the terminal takes output again.  Ending (a terminating signal
  // or a break came), a terminal that has stopped taking output (its window
  // frozen, a stalled connection) must not hold the program here.
  void wait_for_room() {
    pollfd p[2] = {{out_fd, POLLOUT, 0}, {signals ? signals->fd() : -1, POLLIN, 0}};
    const int n = ::poll(p, 2, stopping() ? 200 : -1);
    if (n > 0 && (p[1].revents & POLLIN)) take_signals();
    if (n == 0 && stopping()) output_dead = true;
  }

  // --- signals and resizes ---
  void take_signals() {
    if (!signals) return;
    while (const std::optional<int> sig = signals->take()) {
      if (*sig == SIGINT) {
        break_pending = true;
        // Ctrl-C drops the output the terminal had not taken yet.
        renderer.forget();
      } else if (*sig == SIGWINCH) {
        resized = true;
      } else if (*sig == SIGCONT) {
        continued = true;
        resized = true;
      } else if (end_signal == 0) {
        end_signal = *sig;
      }
    }
  }

  // Reacts to a changed terminal size: a notice while too small, the whole
  // screen again once it fits.
  void handle_resize() {
    resized = false;
    if (restored || output_dead) return;
    if (continued) {
      // Stopped (SIGSTOP) and continued: the shell has had the terminal
      // meanwhile, set its own modes and title and written over the screen.
      continued = false;
      modes->raw();
      out += caps.put(caps.smkx);
      out += renderer.title_again();
    }
    window_size(out_fd, cols, rows);
    renderer.resize(cols, rows);
    out += renderer.redraw();
    flush_out();
  }

  void service() {
    take_signals();
    if (resized) handle_resize();
  }

  void present(const Screen& s) {
    service();
    const std::string bytes = renderer.frame(s);
    if (restored || output_dead) return;
    out += bytes;
    flush_out();
  }

  // --- input ---
  std::optional<KeyEvent> interrupt() {
    if (end_signal != 0)
      return KeyEvent{KeyEvent::Kind::kSignal, static_cast<std::uint8_t>(end_signal)};
    if (break_pending) {
      break_pending = false;
      return KeyEvent{KeyEvent::Kind::kBreak, 0};
    }
    // A hang-up ends the program as SIGHUP does, whichever comes first.
    if (closed) return KeyEvent{KeyEvent::Kind::kSignal, SIGHUP};
    return std::nullopt;
  }

  void check_hangup() {
    pollfd p{in_fd, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) closed = true;
  }

  void add_keys(const std::vector<KeyEvent>& keys_done) {
    typed.insert(typed.end(), keys_done.begin(), keys_done.end());
  }

  void read_input() {
    unsigned char buf[256];
    const ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) add_keys(keys.feed(buf[i]));
      if (keys.waiting())
        escape_deadline = monotonic_seconds() + KeyDecoder::kEscapeDelayMs / 1000.0;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed = true;  // end of input: the terminal is gone
    }
  }

  // Blocks until input or a signal arrives, a held key sequence is due, or
  // limit_ms (unless negative) has passed.
  void wait_for_input(int limit_ms = -1) {
    int timeout_ms = limit_ms;
    if (keys.waiting()) {
      const double left = escape_deadline - monotonic_seconds();
      if (left <= 0) {
        add_keys(keys.expire());
        return;
      }
      const int due_ms = static_cast<int>(std::ceil(left * 1000.0));
      if (timeout_ms < 0 || due_ms < timeout_ms) timeout_ms = due_ms;
    }
    pollfd p[2] = {{in_fd, POLLIN, 0}, {signals->fd(), POLLIN, 0}};
    if (::poll(p, 2, timeout_ms) <= 0) return;  // EINTR or due: the loop tells
    if (p[1].revents & POLLIN) take_signals();
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      closed = true;
    } else if (p[0].revents & POLLIN) {
      read_input();
    }
  }

  KeyEvent read_key() {
    for (;;) {
      service();
      if (auto ev = interrupt()) return *ev;
      if (!typed.empty()) {
        const KeyEvent key = typed.front();
        typed.pop_front();
        return key;
      }
      wait_for_input();
    }
  }

  // ms of the clock, which may run faster than real time.
  bool wait_for_key(unsigned ms) {
    const double deadline = monotonic_seconds() + ms / 1000.0 / clock.warp();
    for (;;) {
      service();
      if (stopping() || !typed.empty()) return true;
      const double left = deadline - monotonic_seconds();
      if (left <= 0) return false;
      wait_for_input(static_cast<int>(std::ceil(left * 1000.0)));
    }
  }

  std::optional<KeyEvent> pending() {
    service();
    if (!stopping()) {
      const long now = coarse_ms();
      if (now - last_hangup_check >= 50) {
        last_hangup_check = now;
        check_hangup();
      }
    }
    return interrupt();
  }

  // --- the clock's waits end for what ends the program ---
  void attach_clock() {
    clock.watch(signals->fd(), POLLIN, [this](short) {
      service();
      return stopping();
    });
    clock.watch(in_fd, 0, [this](short revents) {
      if (revents & (POLLHUP | POLLERR | POLLNVAL)) closed = true;
      return closed;
    });
    clock.set_stop_check([this] { return stopping(); });
  }

  void detach_clock() {
    if (signals) clock.unwatch(signals->fd());
    clock.unwatch(in_fd);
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
    if (!output_dead) {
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
Terminal::Impl* g_active = nullptr;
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
                          "start again");

  std::setlocale(LC_CTYPE, "");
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
                            "; it must be at least 80 columns by 25 rows");
  }

  auto impl = std::make_unique<Impl>(std::move(modes), *caps, charset, cols, rows, clock);
  impl->title = title;
  return std::unique_ptr<Terminal>(new Terminal(std::move(impl)));
}

void Terminal::take_over() {
  Impl& t = *impl_;
  if (t.taken || t.restored) return;
  t.taken = true;
  t.modes->raw();
  t.out += t.caps.put(t.caps.smkx);  // cursor keys send what terminfo says they send
  t.out += t.renderer.set_title(t.title);
  t.out += t.renderer.clear();
  t.out += t.caps.put(t.caps.cnorm);
  t.flush_out();
  t.attach_clock();

  g_active = &t;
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
  if (g_active == impl_.get()) g_active = nullptr;
}

std::size_t Terminal::bytes_written() const { return impl_->written; }
int Terminal::columns() const { return impl_->cols; }
int Terminal::rows() const { return impl_->rows; }
bool Terminal::too_small() const { return impl_->renderer.too_small(); }

}  // namespace hri
