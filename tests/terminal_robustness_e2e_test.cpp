// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal back end under awkward conditions, end to end in a
// pseudo-terminal: typed bytes that arrive split or broken, a terminal that
// takes no more output when a terminating signal comes, a stop and continue,
// and descriptors left open for children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "support/files.h"
#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

PtySession probe(const char* mode) {
  PtyOptions o;
  o.args = {mode};
  o.rows = 30;
  return PtySession(bin_path("hri-term-probe"), o);
}

// The process state letter from /proc (Z: ended, not yet reaped).
char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

struct Typed {
  const char* name;
  std::vector<std::string> pieces;  // sent with a pause between them
  const char* codes;                // what the probe shows, then 'x' (120)
};

const Typed kTyped[] = {
    {"a whole two-byte character", {"\xc3\xa4"}, "228 120 "},
    {"a character split across reads", {"\xc3", "\xa4"}, "228 120 "},
    {"a three-byte lead split twice", {"\xe2", "\x82", "\xac", "a"}, "97 120 "},
    {"a lead byte broken off by a letter",
     {"\xc3"
      "a"},
     "97 120 "},
    {"a lead byte broken off by Enter", {"\xc3\r"}, "13 120 "},
    {"a stray continuation byte", {"\x80"}, "120 "},
    {"a byte that starts nothing", {"\xff"}, "120 "},
    {"an overlong form of 'A'", {"\xe0\x81\x81"}, "120 "},
};

TEST(TerminalRobustness, TypedBytesSplitOrBroken) {
  for (const Typed& t : kTyped) {
    SCOPED_TRACE(t.name);
    PtySession s = probe("keys");
    ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
    for (const std::string& piece : t.pieces) {
      s.send(piece);
      s.pump(80ms);
    }
    s.send("x");
    ASSERT_TRUE(s.wait_for_text("120")) << s.dump();
    EXPECT_EQ(s.text_at(1, 3, static_cast<int>(std::string(t.codes).size())), t.codes) << s.dump();
    s.send("q");
    EXPECT_EQ(s.wait_exit(5s).code, 0);
  }
}

// A signal sent from elsewhere (kill) while the terminal takes no output
// (its window frozen, a stalled connection) ends the program all the same;
// a break sent so is no Ctrl-C typed on the terminal, which would drop the
// output waiting for it.
TEST(TerminalRobustness, EndingWhileTheTerminalTakesNoOutput) {
  const struct {
    int sig;
    int code;
  } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGINT, 255}, {SIGHUP, 128 + SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    PtySession s = probe("show");
    ASSERT_TRUE(s.wait_for_text("Suunta")) << s.dump();
    // Every resize redraws the whole screen; nothing is read from the
    // terminal, so its buffer fills and the program's writes stop.
    for (int i = 0; i < 400; ++i) {
      s.resize(81 + i % 2, 30);
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(200ms);
    s.send_signal(c.sig);
    // Still reading nothing: the program must end on its own.
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
      std::this_thread::sleep_for(10ms);
      ended = process_state(s.pid()) == 'Z';
    }
    EXPECT_TRUE(ended) << "state " << process_state(s.pid());
    const ExitStatus e = s.wait_exit(5s);
    ASSERT_TRUE(e.exited) << "signal " << e.signal;
    EXPECT_EQ(e.code, c.code);
    EXPECT_TRUE(s.modes_restored());
  }
}

TEST(TerminalRobustness, NoDescriptorOfTheTerminalLeaksIntoChildren) {
  PtySession s = probe("keys");
  ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
  namespace fs = std::filesystem;
  const fs::path fds = "/proc/" + std::to_string(s.pid()) + "/fd";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(fds)) {
    const int fd = std::stoi(entry.path().filename().string());
    if (fd <= 2) continue;
    // Open in this test as well: inherited, not the program's own.
    if (::fcntl(fd, F_GETFD) >= 0 &&
        fs::read_symlink("/proc/self/fd/" + std::to_string(fd)) == fs::read_symlink(entry.path()))
      continue;
    std::ifstream info("/proc/" + std::to_string(s.pid()) + "/fdinfo/" + std::to_string(fd));
    std::string key;
    std::string flags;
    while (info >> key && key != "flags:") {
    }
    info >> flags;
    ++checked;
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u)
        << "descriptor " << fd << " -> " << fs::read_symlink(entry.path()) << " flags " << flags;
  }
  EXPECT_GT(checked, 0);
  s.send("q");
  s.wait_exit(5s);
}

TEST(TerminalRobustness, StoppedAndContinuedTakesTheTerminalBack) {
  PtySession s = probe("keys");
  ASSERT_TRUE(s.wait_for_text("KEYS:")) << s.dump();
  s.send("a");
  ASSERT_TRUE(s.wait_for_text("97")) << s.dump();
  s.send_signal(SIGSTOP);
  for (int i = 0; i < 300 && process_state(s.pid()) != 'T'; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(process_state(s.pid()), 'T');
  {
    // Meanwhile the shell puts back its own modes and writes its notice.
    const UniqueFd tty(::open(("/proc/" + std::to_string(s.pid()) + "/fd/0").c_str(),
                              O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(tty);
    ASSERT_EQ(::tcsetattr(tty.get(), TCSANOW, &s.initial_modes()), 0);
    const std::string notice = "\r\n[1]+  Stopped\r\n\033]0;user@host: ~\007$ fg\r\n";
    ASSERT_TRUE(write_all(tty.get(), notice));
  }
  s.pump(100ms);
  s.send_signal(SIGCONT);
  s.pump(200ms);
  s.send("b");  // read at once, not echoed: the program's modes again
  ASSERT_TRUE(s.wait_for_text("97 98")) << s.dump();
  EXPECT_EQ(s.screen_text().find("Stopped"), std::string::npos) << s.dump();
  EXPECT_EQ(s.row(1).find("KEYS:"), 0u) << s.dump();
  EXPECT_EQ(s.title(), "PROBE - test");
  s.send("q");
  const ExitStatus e = s.wait_exit(5s);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(s.modes_restored());
}

}  // namespace
}  // namespace hri::test
