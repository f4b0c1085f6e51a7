// Pseudo-terminal harness for end-to-end tests of the real programs.
//
// PtySession starts an executable in a new pseudo-terminal (forkpty) of the
// size asked for, with TERM=xterm-256color, and feeds everything the program
// writes into a libvterm screen, so that tests see what a user would see:
// row text as UTF-8, each cell's colour as PC colour numbers and blink, the
// cursor, the title, bells and what scrolled off the top.  Keys are sent as
// the terminal would send them: libvterm's keyboard encoder turns
// Key::kLeft, Key::kF1 ... into bytes that follow the modes the program set
// (cursor-key application mode after smkx), so no key table lives here.
//
// Typical use:
//
//   using namespace hri::test;
//   PtySession s(bin_path("rotako"), {.env = {{"HRI_PORT", "sim"}}, .cwd = dir});
//   ASSERT_TRUE(s.wait_for_text("Paina", 5s)) << s.dump();
//   EXPECT_TRUE(s.cell(1, 1).fg == 14);
//   s.send_key(Key::kEnter);                 // or s.send("12\r"), s.type("ä")
//   ExitStatus e = s.wait_exit(5s);
//   EXPECT_EQ(e.code, 0);
//   EXPECT_TRUE(s.modes_restored());          // echo and canonical mode back
//   EXPECT_TRUE(s.cursor_visible());
//
// Rows and columns are 1-based as on the PC screen.  Every wait has a
// timeout; when the session is destroyed a child still running is killed
// (SIGKILL to its process group) and reaped, so a hanging program fails the
// test instead of hanging it.  Tests may add env variables; LANG/LC_ALL are
// set to C.UTF-8 unless given.  Failing expectations print well with dump():
// the screen text with row numbers and the cursor position.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace hri::test {

// Path of an executable built by this project (build/bin/<name>).
std::string bin_path(const std::string& name);

struct PtyOptions {
  std::vector<std::string> args;             // argv[1..]
  std::map<std::string, std::string> env;    // added to / replacing the environment
  std::string cwd;                           // working directory; empty: the current one
  int columns = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  std::vector<int> ignored_signals;          // set to SIG_IGN in the child (e.g. SIGHUP)
};

enum class Key {
  kEnter, kTab, kBackspace, kEscape,
  kUp, kDown, kLeft, kRight,
  kInsert, kDelete, kHome, kEnd, kPageUp, kPageDown,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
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

struct ExitStatus {
  bool exited = false;     // ended by itself (code valid)
  int code = -1;           // exit code
  int signal = 0;          // killed by this signal
  bool timed_out = false;  // still running at the deadline (then killed)
};

class PtySession {
 public:
  using Duration = std::chrono::milliseconds;

  // Starts the program.  When it cannot be started the session is not
  // running() and error() says why.
  PtySession(const std::string& path, PtyOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool running() const;
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // --- input ---
  // Raw bytes to the program ("\r" is Enter, "\x03" Ctrl-C).
  void send(std::string_view bytes);
  // UTF-8 text typed character by character through the keyboard encoder.
  void type(std::string_view utf8);
  void send_key(Key key);
  void send_ctrl_c() { send("\x03"); }
  // A signal to the program.
  void send_signal(int sig);
  // Changes the terminal size (the program gets SIGWINCH).
  void resize(int columns, int rows);
  // Closes the terminal's master side: the program's terminal hangs up.
  void hang_up();

  // --- output ---
  // Reads what the program writes for up to timeout; returns early once
  // new output arrived and nothing more came for 20 ms.
  void pump(Duration timeout = Duration(50));
  // Polls the screen until pred() holds; false on timeout.
  bool wait_until(const std::function<bool()>& pred, Duration timeout = Duration(5000));
  // Until text appears anywhere on the screen.
  bool wait_for_text(std::string_view utf8, Duration timeout = Duration(5000));
  // Until text appears at (col, row).
  bool wait_for_text_at(int col, int row, std::string_view utf8, Duration timeout = Duration(5000));

  // Row text as UTF-8, the terminal's full width (empty cells as spaces).
  std::string row(int r) const;
  // Columns col..col+len-1 of a row.
  std::string text_at(int col, int r, int len) const;
  // Whether the row shows exactly this text from column col on.
  bool text_is(int col, int r, std::string_view utf8) const;
  // All rows joined by '\n'.
  std::string screen_text() const;
  // Screen text with row numbers and the cursor, for failure messages.
  std::string dump() const;
  CellInfo cell(int col, int r) const;
  // Cursor position (1-based).
  int cursor_col() const;
  int cursor_row() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen_used() const { return altscreen_seen_; }
  const std::string& title() const { return title_; }
  int bells() const { return bells_; }
  // Rows that scrolled off the top, oldest first.
  const std::vector<std::string>& scrolled_off() const { return scrollback_; }
  // Everything the program wrote, and its size.
  const std::string& output() const { return output_; }
  // The pen the terminal would write the next character with.
  CellInfo pen() const;
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // --- the end ---
  // Waits for the program to end, reading its output; kills it at the
  // deadline (then timed_out is set).
  ExitStatus wait_exit(Duration timeout = Duration(5000));
  // The pseudo-terminal's modes now (valid until hang_up()).
  std::optional<termios> modes() const;
  // Echo and canonical input on again: the terminal is back in normal mode.
  bool modes_restored() const;
  // The modes the terminal had when the program started.
  const termios& initial_modes() const { return initial_modes_; }

 private:
  void read_available(int timeout_ms);
  void flush_keyboard();
  void write_master(std::string_view bytes);
  void kill_child();

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  std::string error_;
  int columns_ = 80;
  int rows_ = 25;
  termios initial_modes_{};

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::string title_;
  int bells_ = 0;
  bool cursor_visible_ = true;
  bool altscreen_seen_ = false;
  std::vector<std::string> scrollback_;
  std::string to_master_;  // bytes libvterm produced (keys, answers)
  bool master_eof_ = false;

  friend struct PtyCallbacks;
};

}  // namespace hri::test
