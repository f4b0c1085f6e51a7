// SPDX-License-Identifier: GPL-2.0-or-later
// Every way out through the terminal: Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and
// the terminal closing, at each kind of wait (a key read, a number being
// typed, a millisecond wait).  Each ends with its exit code, the final
// screen still visible and the terminal back in its normal mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/files.h"
#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

struct Wait {
  const char* name;
  const char* mode;   // the probe's script
  const char* shown;  // on the screen while it waits
  const char* typed;  // typed before the interruption
  int caret_row;      // where "^C" comes, after the cursor's text
  const char* caret_text;
};

const Wait kWaits[] = {
    {"key read", "keys", "KEYS:", "", 3, "^C"},
    {"number being typed", "number", "Luku: 12", "12", 1, "Luku: 12^C"},
    {"millisecond wait", "wait", "WAIT", "", 1, "WAIT^C"},
};

struct Ending {
  const char* name;
  std::function<void(PtySession&)> act;
  int code;
  bool caret_c;  // "^C" and a line end written
};

const Ending kEndings[] = {
    {"Ctrl-C", [](PtySession& s) { s.send_ctrl_c(); }, 255, true},
    {"SIGTERM", [](PtySession& s) { s.send_signal(SIGTERM); }, 128 + SIGTERM, false},
    {"SIGHUP", [](PtySession& s) { s.send_signal(SIGHUP); }, 128 + SIGHUP, false},
    {"SIGQUIT", [](PtySession& s) { s.send_signal(SIGQUIT); }, 128 + SIGQUIT, false},
};

PtySession start(const Wait& w, PtyOptions o = {}) {
  o.args = {w.mode};
  if (o.rows == 25) o.rows = 30;
  return PtySession(bin_path("hri-term-probe"), o);
}

TEST(TerminalSignals, EveryEndingAtEveryWait) {
  for (const Wait& w : kWaits) {
    for (const Ending& end : kEndings) {
      SCOPED_TRACE(std::string(end.name) + " at a " + w.name);
      PtySession s = start(w);
      ASSERT_TRUE(s.wait_for_text(w.mode == std::string("number") ? "Luku:" : w.shown)) << s.dump();
      if (*w.typed) {
        s.type(w.typed);
        ASSERT_TRUE(s.wait_for_text(w.shown)) << s.dump();
      }
      s.pump(30ms);
      end.act(s);
      const ExitStatus e = s.wait_exit(5s);
      ASSERT_TRUE(e.exited) << "signal " << e.signal << (e.timed_out ? " (timed out)" : "") << "\n"
                            << s.dump();
      EXPECT_EQ(e.code, end.code);
      EXPECT_TRUE(s.modes_restored());
      EXPECT_TRUE(s.cursor_visible());
      EXPECT_FALSE(s.pen().blink);
      // The final screen stays, the prompt comes below it.
      EXPECT_NE(s.row(1).find(w.shown), std::string::npos) << s.dump();
      EXPECT_EQ(s.cursor_row(), 26) << s.dump();
      EXPECT_EQ(s.screen_text().find("^C") != std::string::npos, end.caret_c) << s.dump();
      if (end.caret_c) {
        // "^C" where the cursor was, then a line end.
        EXPECT_EQ(s.row(w.caret_row).find(w.caret_text), 0u) << s.dump();
      }
    }
  }
}

// The terminal closing (the window shut, the line dropped) ends the program
// at once with the exit code of SIGHUP, however the hang-up is noticed:
// through SIGHUP, or the end of input that may come first, or the end of
// input alone when SIGHUP is ignored (nohup).
TEST(TerminalSignals, ClosedTerminalEndsTheProgramAtEveryWait) {
  for (const Wait& w : kWaits) {
    for (bool hup_ignored : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (hup_ignored ? ", SIGHUP ignored" : ""));
      PtyOptions o;
      if (hup_ignored) o.ignored_signals = {SIGHUP};
      PtySession s = start(w, o);
      ASSERT_TRUE(s.wait_for_text(w.mode == std::string("number") ? "Luku:" : w.shown)) << s.dump();
      if (*w.typed) {
        s.type(w.typed);
        ASSERT_TRUE(s.wait_for_text(w.shown)) << s.dump();
      }
      s.hang_up();
      const ExitStatus e = s.wait_exit(2s);
      ASSERT_TRUE(e.exited) << "signal " << e.signal << (e.timed_out ? " (still running)" : "");
      EXPECT_EQ(e.code, 128 + SIGHUP);
    }
  }
}

}  // namespace
}  // namespace hri::test

namespace hri::test {
namespace {

using namespace std::chrono_literals;

// Keys typed ahead for the program never reach the shell, whichever way the
// program ends: a command typed during a wait is dropped with the rest.
TEST(TerminalSignals, NoTypedAheadInputLeftForTheShell) {
  struct Way {
    const char* name;
    const char* mode;
    const char* shown;
    const char* typed;  // typed during the wait
    std::function<void(PtySession&)> end;
    int code;
  };
  const char* command = "echo INJECTED > injected\r";
  const Way ways[] = {
      {"Ctrl-C during a wait", "wait", "WAIT", command, [](PtySession& s) { s.send_ctrl_c(); },
       255},
      {"SIGTERM during a wait", "wait", "WAIT", command,
       [](PtySession& s) { s.send_signal(SIGTERM); }, 128 + SIGTERM},
      // One read takes the last key and what was typed after it.
      {"the last key with more typed after it", "keys", "KEYS:", "",
       [command](PtySession& s) { s.send(std::string("q") + command); }, 0},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    PtyOptions o;
    o.args = {w.mode};
    o.rows = 30;
    PtySession s(bin_path("hri-term-probe"), o);
    s.hold_terminal();
    ASSERT_TRUE(s.wait_for_text(w.shown)) << s.dump();
    s.send(w.typed);
    s.pump(50ms);
    w.end(s);
    const ExitStatus e = s.wait_exit(5s);
    ASSERT_TRUE(e.exited) << s.dump();
    EXPECT_EQ(e.code, w.code);
    EXPECT_TRUE(s.modes_restored());
    EXPECT_EQ(s.unread_input(), "");
  }
}

// The stop signals from each program's first instant, before the terminal
// is taken over: each ends the program at once with its exit code, the
// terminal untouched (nothing written but SIGINT's line end, no title, the
// modes as they were).
const char* const kPrograms[] = {"rotako", "korval", "latsko", "hri-calibrate"};

struct StopSignal {
  int sig;
  int code;
};
const StopSignal kStopSignals[] = {{SIGTERM, 143}, {SIGINT, 255}, {SIGHUP, 129}, {SIGQUIT, 131}};

void expect_terminal_untouched(const PtySession& s) {
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.dump();
  EXPECT_TRUE(s.title().empty());
  EXPECT_TRUE(s.modes_restored());
}

// Pending when the program starts, held by the mask it inherits: it ends
// before it opens anything (the trace is never made).
TEST(TerminalSignals, StopSignalPendingAtTheStartEndsTheProgramAtOnce) {
  const TempDir dir("hri-term-start-signal");
  const std::string trace = (dir / "trace.txt").string();
  for (const char* program : kPrograms) {
    for (const StopSignal& stop : kStopSignals) {
      SCOPED_TRACE(std::string(program) + " " + strsignal(stop.sig));
      PtyOptions o;
      o.cwd = dir.str();
      o.env = {{"HRI_PORT", "sim"}, {"HRI_TRACE", trace}};
      o.pending_signals = {stop.sig};
      PtySession s(bin_path(program), o);
      const ExitStatus e = s.wait_exit(3s);
      ASSERT_TRUE(e.exited) << "signal " << e.signal << (e.timed_out ? " (timed out)" : "");
      EXPECT_EQ(e.code, stop.code);
      EXPECT_FALSE(std::filesystem::exists(trace));
      expect_terminal_untouched(s);
    }
  }
}

// The terminal's description in a FIFO that is opened but never written:
// the program's open of it, then its read, waits.
class WaitingOpen {
 public:
  WaitingOpen() : fifo_((dir_ / "terminfo" / "h" / "hri-fifo").string()) {
    std::filesystem::create_directories(dir_ / "terminfo" / "h");
    ok_ = ::mkfifo(fifo_.c_str(), 0600) == 0;
  }
  PtyOptions options() const {
    PtyOptions o;
    o.cwd = dir_.str();
    o.term = "hri-fifo";
    o.env = {{"HRI_PORT", "sim"}, {"TERMINFO", (dir_ / "terminfo").string()}};
    return o;
  }
  // Until the program has the FIFO open (a writer can open it then); the
  // writer is held, so that the program's read waits.
  ::testing::AssertionResult held(PtySession& s) {
    if (!ok_) return ::testing::AssertionFailure() << "no FIFO";
    writer_.reset();
    const bool opened = s.wait_until([&] {
      writer_.reset(::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      return static_cast<bool>(writer_) || !s.running();
    });
    s.pump(50ms);
    if (!opened || !writer_ || !s.running())
      return ::testing::AssertionFailure() << "the program did not wait in the open\n" << s.dump();
    return ::testing::AssertionSuccess();
  }

 private:
  const TempDir dir_{"hri-term-open-signal"};
  const std::string fifo_;
  bool ok_ = false;
  UniqueFd writer_;
};

// Arriving while an open waits: the program does not wait on.
TEST(TerminalSignals, StopSignalEndsAWaitingOpenBeforeTheTerminalIsTakenOver) {
  WaitingOpen open;
  for (const char* program : kPrograms) {
    for (const StopSignal& stop : kStopSignals) {
      SCOPED_TRACE(std::string(program) + " " + strsignal(stop.sig));
      PtySession s(bin_path(program), open.options());
      ASSERT_TRUE(open.held(s));
      s.send_signal(stop.sig);
      const ExitStatus e = s.wait_exit(3s);
      ASSERT_TRUE(e.exited) << "signal " << e.signal << (e.timed_out ? " (timed out)" : "");
      EXPECT_EQ(e.code, stop.code);
      expect_terminal_untouched(s);
    }
  }
}

// A stop signal ignored at the start (nohup) stays ignored then too; the
// others still end the program.
TEST(TerminalSignals, AnIgnoredStopSignalStaysIgnoredBeforeTheTerminalIsTakenOver) {
  WaitingOpen open;
  PtyOptions o = open.options();
  o.ignored_signals = {SIGHUP};
  PtySession s(bin_path("rotako"), o);
  ASSERT_TRUE(open.held(s));
  s.send_signal(SIGHUP);
  s.pump(200ms);
  ASSERT_TRUE(s.running()) << "ended by an ignored SIGHUP";
  s.send_signal(SIGTERM);
  const ExitStatus e = s.wait_exit(3s);
  ASSERT_TRUE(e.exited) << "signal " << e.signal << (e.timed_out ? " (timed out)" : "");
  EXPECT_EQ(e.code, 143);
}

}  // namespace
}  // namespace hri::test
