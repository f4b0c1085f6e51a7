#include "support/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace hri::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::vector<std::uint32_t> code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// ANSI colour order has red in bit 0, the PC's blue; the mapping is its own
// inverse.
int ansi_to_pc(int ansi) { return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi & 4) >> 2); }

int pc_colour(const VTermColor& c, bool bold, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  const int idx = c.indexed.idx;
  if (idx >= 16) return 100 + idx;
  int pc = ansi_to_pc(idx & 7) | (idx & 8);
  if (foreground && bold && pc < 8) pc += 8;
  return pc;
}

std::string cell_text(const VTermScreenCell& cell) {
  std::string s;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    if (cell.chars[i] == static_cast<std::uint32_t>(-1)) break;
    s += utf8(cell.chars[i]);
  }
  return s;
}

VTermKey vterm_key(Key k) {
  switch (k) {
    case Key::kEnter: return VTERM_KEY_ENTER;
    case Key::kTab: return VTERM_KEY_TAB;
    case Key::kBackspace: return VTERM_KEY_BACKSPACE;
    case Key::kEscape: return VTERM_KEY_ESCAPE;
    case Key::kUp: return VTERM_KEY_UP;
    case Key::kDown: return VTERM_KEY_DOWN;
    case Key::kLeft: return VTERM_KEY_LEFT;
    case Key::kRight: return VTERM_KEY_RIGHT;
    case Key::kInsert: return VTERM_KEY_INS;
    case Key::kDelete: return VTERM_KEY_DEL;
    case Key::kHome: return VTERM_KEY_HOME;
    case Key::kEnd: return VTERM_KEY_END;
    case Key::kPageUp: return VTERM_KEY_PAGEUP;
    case Key::kPageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
  }
  const int f = static_cast<int>(k) - static_cast<int>(Key::kF1) + 1;
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(f));
}

}  // namespace

struct PtyCallbacks {
  static void output(const char* s, std::size_t len, void* user) {
    static_cast<PtySession*>(user)->to_master_.append(s, len);
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean != 0; break;
      case VTERM_PROP_ALTSCREEN:
        if (val->boolean) self->altscreen_seen_ = true;
        break;
      case VTERM_PROP_TITLE: self->title_ = val->string != nullptr ? val->string : ""; break;
      default: break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  static int pushline(int cols, const VTermScreenCell* cells, void* user) {
    std::string row;
    for (int i = 0; i < cols; ++i) {
      std::string t = cell_text(cells[i]);
      row += t.empty() ? " " : t;
    }
    static_cast<PtySession*>(user)->scrollback_.push_back(row);
    return 1;
  }
};

std::string bin_path(const std::string& name) { return std::string(HRI_BIN_DIR) + "/" + name; }

PtySession::PtySession(const std::string& path, PtyOptions options)
    : columns_(options.columns), rows_(options.rows) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, PtyCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, PtyCallbacks::settermprop, PtyCallbacks::bell,
      nullptr, PtyCallbacks::pushline, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is made before the fork.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env.erase("COLUMNS");
  env.erase("LINES");
  env["TERM"] = options.term;
  if (!options.env.count("LANG")) env["LANG"] = "C.UTF-8";
  if (!options.env.count("LC_ALL")) env["LC_ALL"] = "C.UTF-8";
  for (auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {path};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns_);
  ws.ws_row = static_cast<unsigned short>(rows_);
  // The modes a new pseudo-terminal starts with, read off a throw-away one
  // and given to the program's own: reading them off the program's terminal
  // after the fork could already see the program's raw mode.
  {
    int m = -1, sl = -1;
    if (::openpty(&m, &sl, nullptr, nullptr, &ws) == 0) {
      ::tcgetattr(sl, &initial_modes_);
      ::close(sl);
      ::close(m);
    }
  }
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &initial_modes_, &ws);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    return;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP})
      ::signal(sig, SIG_DFL);
    for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = pid;
  master_ = master;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) kill_child();
  if (master_ >= 0) ::close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

bool PtySession::running() const { return pid_ > 0 && !reaped_; }

void PtySession::kill_child() {
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int st = 0;
  if (::waitpid(pid_, &st, 0) == pid_) {
    reaped_ = true;
    status_.exited = WIFEXITED(st);
    status_.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    status_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  }
}

// --- input ---

void PtySession::write_master(std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (Clock::now() > deadline) return;
      read_available(10);  // the program may be blocked writing to us
    } else {
      return;
    }
  }
}

void PtySession::flush_keyboard() {
  std::string bytes;
  bytes.swap(to_master_);
  write_master(bytes);
}

void PtySession::send(std::string_view bytes) { write_master(bytes); }

void PtySession::type(std::string_view text) {
  for (std::uint32_t cp : code_points(text)) vterm_keyboard_unichar(vt_, cp, VTERM_MOD_NONE);
  flush_keyboard();
}

void PtySession::send_key(Key key) {
  vterm_keyboard_key(vt_, vterm_key(key), VTERM_MOD_NONE);
  flush_keyboard();
}

void PtySession::send_signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

void PtySession::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  if (master_ < 0) return;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

void PtySession::hang_up() {
  if (master_ >= 0) {
    read_available(0);
    ::close(master_);
    master_ = -1;
  }
}

// --- output ---

void PtySession::read_available(int timeout_ms) {
  if (master_ < 0 || master_eof_) return;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN)) master_eof_ = true;  // EIO: all slaves closed
    break;
  }
  vterm_screen_flush_damage(screen_);
  if (!to_master_.empty()) {
    std::string answers;
    answers.swap(to_master_);
    if (master_ >= 0) [[maybe_unused]] ssize_t w = ::write(master_, answers.data(), answers.size());
  }
}

void PtySession::pump(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t before = output_.size();
  bool got = false;
  while (Clock::now() < deadline && !master_eof_ && master_ >= 0) {
    read_available(20);
    if (output_.size() != before) {
      before = output_.size();
      got = true;
    } else if (got) {
      break;  // output came and has settled
    }
  }
}

bool PtySession::wait_until(const std::function<bool()>& pred, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= deadline || master_ < 0 || master_eof_) return false;  // nothing more comes
    read_available(20);
  }
}

bool PtySession::wait_for_text(std::string_view text, Duration timeout) {
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout);
}

bool PtySession::wait_for_text_at(int col, int r, std::string_view text, Duration timeout) {
  return wait_until([&] { return text_is(col, r, text); }, timeout);
}

std::string PtySession::text_at(int col, int r, int len) const {
  std::string s;
  for (int c = col; c < col + len && c <= columns_; ++c) {
    std::string t = cell(c, r).text;
    s += t.empty() ? " " : t;
  }
  return s;
}

bool PtySession::text_is(int col, int r, std::string_view text) const {
  return text_at(col, r, static_cast<int>(code_points(text).size())) == text;
}

std::string PtySession::row(int r) const { return text_at(1, r, columns_); }

std::string PtySession::screen_text() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) s += '\n';
    s += row(r);
  }
  return s;
}

std::string PtySession::dump() const {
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

CellInfo PtySession::cell(int col, int r) const {
  CellInfo info;
  if (col < 1 || col > columns_ || r < 1 || r > rows_) return info;
  VTermScreenCell c{};
  VTermPos pos{r - 1, col - 1};
  if (!vterm_screen_get_cell(screen_, pos, &c)) return info;
  info.text = cell_text(c);
  info.bold = c.attrs.bold != 0;
  info.blink = c.attrs.blink != 0;
  info.fg = pc_colour(c.fg, info.bold, true);
  info.bg = pc_colour(c.bg, false, false);
  return info;
}

CellInfo PtySession::pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  CellInfo info;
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

int PtySession::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtySession::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// --- the end ---

ExitStatus PtySession::wait_exit(Duration timeout) {
  if (pid_ <= 0) return status_;
  const auto deadline = Clock::now() + timeout;
  while (!reaped_) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      status_.exited = WIFEXITED(st);
      status_.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      status_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
      break;
    }
    if (Clock::now() >= deadline) {
      kill_child();
      status_.timed_out = true;
      return status_;
    }
    if (master_ >= 0 && !master_eof_) {
      read_available(10);
    } else {
      std::this_thread::sleep_for(Duration(5));
    }
  }
  // What was written before the end is still in the terminal's buffer.
  const auto drain_until = Clock::now() + Duration(500);
  while (master_ >= 0 && !master_eof_ && Clock::now() < drain_until) read_available(20);
  return status_;
}

std::optional<termios> PtySession::modes() const {
  if (master_ < 0) return std::nullopt;
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

bool PtySession::modes_restored() const {
  auto t = modes();
  if (!t) return false;
  return (t->c_lflag & ECHO) && (t->c_lflag & ICANON) && t->c_lflag == initial_modes_.c_lflag &&
         t->c_iflag == initial_modes_.c_iflag && t->c_oflag == initial_modes_.c_oflag;
}

}  // namespace hri::test
