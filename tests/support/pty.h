// SPDX-License-Identifier: GPL-2.0-or-later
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
// The terminal itself is a VtScreen (support/vterm_screen.h).  A terminal
// of ISO-8859-1 (latin1) takes and sends Latin-1 bytes.  Rows and columns
// are 1-based as on the PC screen.  Every wait has a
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

#include "base/unique_fd.h"
#include "support/vterm_screen.h"

namespace hri::test {

// Path of an executable built by this project (build/bin/<name>).
std::string bin_path(const std::string& name);

struct PtyOptions {
  std::vector<std::string> args;           // argv[1..]
  std::map<std::string, std::string> env;  // added to / replacing the environment
  std::string cwd;                         // working directory; empty: the current one
  int columns = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  std::vector<int> ignored_signals;  // set to SIG_IGN in the child (e.g. SIGHUP)
  // Blocked and raised in the child: pending when the program starts, with
  // the mask it inherits blocking them (the earliest a signal can come).
  std::vector<int> pending_signals;
  bool latin1 = false;  // an ISO-8859-1 terminal instead of UTF-8
  std::string title;    // the title the terminal shows at the start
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
  // Keeps a descriptor of the program's terminal open here, as a shell
  // would, so that what is left unread in it can be seen after the end.
  void hold_terminal();
  // The input typed for the program that nobody read (needs hold_terminal()).
  std::string unread_input();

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

  // The terminal as it shows now.
  const VtScreen& screen() const { return vt_; }
  std::string row(int r) const { return vt_.row(r); }
  std::string text_at(int col, int r, int len) const { return vt_.text_at(col, r, len); }
  bool text_is(int col, int r, std::string_view utf8) const { return vt_.text_is(col, r, utf8); }
  std::string screen_text() const { return vt_.screen_text(); }
  std::string dump() const { return vt_.dump(); }
  CellInfo cell(int col, int r) const { return vt_.cell(col, r); }
  int cursor_col() const { return vt_.cursor_col(); }
  int cursor_row() const { return vt_.cursor_row(); }
  bool cursor_visible() const { return vt_.cursor_visible(); }
  bool alternate_screen_used() const { return vt_.alternate_screen_used(); }
  const std::string& title() const { return vt_.title(); }
  int bells() const { return vt_.bells(); }
  // Rows that scrolled off the top, oldest first.
  const std::vector<std::string>& scrolled_off() const { return vt_.scrolled_off(); }
  // The pen the terminal would write the next character with.
  CellInfo pen() const { return vt_.pen(); }
  int columns() const { return vt_.columns(); }
  int rows() const { return vt_.rows(); }
  // Everything the program wrote, byte for byte.
  const std::string& output() const { return output_; }

  // --- the end ---
  // Waits for the program to end, reading its output; kills it at the
  // deadline (then timed_out is set).
  ExitStatus wait_exit(Duration timeout = Duration(5000));
  // The pseudo-terminal's modes now (valid until hang_up()).
  std::optional<termios> modes() const;
  // The modes as the program found them (echo and canonical input on, the
  // control characters the same): the terminal is back in normal mode.
  bool modes_restored() const;
  // The modes the terminal had when the program started.
  const termios& initial_modes() const { return initial_modes_; }

 private:
  void read_available(int timeout_ms);
  void flush_keyboard();
  void write_master(std::string_view bytes);
  void kill_child();
  void reaped(int wait_status);

  VtScreen vt_;
  UniqueFd master_;
  UniqueFd held_;  // the terminal as the shell holds it
  pid_t pid_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  std::string error_;
  termios initial_modes_{};
  std::string output_;
  bool master_eof_ = false;
};

}  // namespace hri::test
