// SPDX-License-Identifier: GPL-2.0-or-later
// Test doubles for the platform seams, shared by the tests, the benchmarks
// and the fuzz targets: a scripted keyboard, a fake clock that advances only
// when slept on, a display that counts presents, a recording port, and a
// console bundle built from them.  Nothing here needs GoogleTest
// (support/fakes.h adds what does).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "console/seams.h"
#include "rotorio/port_io.h"
#include "rotorio/rotor_port.h"

namespace hri::test {

// Keys given in advance; when they run out the keyboard is closed, which
// ends the program like Ctrl-Break (exit code 255), so a dialog that waits
// for more keys than the script holds fails instead of hanging.  Between
// keys the script may hold a pause (idle): a wait for a key runs into it
// and time passes on the clock it is given (on_idle) instead.
class ScriptedKeyboard : public Keyboard {
 public:
  // Each byte of text is one ordinary key ("\r" is Enter).
  ScriptedKeyboard& type(std::string_view text) {
    for (unsigned char c : text) keys_.push_back({KeyEvent::Kind::kChar, c});
    return *this;
  }
  ScriptedKeyboard& key(std::uint8_t ch) {
    keys_.push_back({KeyEvent::Kind::kChar, ch});
    return *this;
  }
  // A cursor or function key by its scan code (Left 75, Delete 83 ...).
  ScriptedKeyboard& scan(std::uint8_t code) {
    keys_.push_back({KeyEvent::Kind::kExtended, code});
    return *this;
  }
  // The user types nothing for ms milliseconds.
  ScriptedKeyboard& idle(unsigned ms) {
    keys_.push_back({KeyEvent::Kind::kChar, 0});
    idle_ms_[keys_.size() - 1 + taken_] = ms;
    return *this;
  }
  ScriptedKeyboard& ctrl_break() {
    keys_.push_back({KeyEvent::Kind::kBreak, 0});
    return *this;
  }
  // A terminating signal (SIGTERM 15, SIGHUP 1) arriving at this point.
  ScriptedKeyboard& signal(std::uint8_t signo) {
    keys_.push_back({KeyEvent::Kind::kSignal, signo});
    return *this;
  }
  // Runs before the next key is handed out (to look at the screen then).
  ScriptedKeyboard& then(std::function<void()> fn) {
    hooks_[keys_.size()].push_back(std::move(fn));
    return *this;
  }

  KeyEvent read_key() override {
    run_hooks();
    ++reads_;
    while (!keys_.empty() && idle_ms_.count(taken_)) pass_idle(idle_ms_[taken_]);
    if (keys_.empty()) return {KeyEvent::Kind::kClosed, 0};
    KeyEvent ev = keys_.front();
    keys_.pop_front();
    ++taken_;
    return ev;
  }
  // A break or signal at the front of the script is pending; ordinary keys
  // before it must be read first.
  std::optional<KeyEvent> pending_interrupt() override {
    if (!keys_.empty() && idle_ms_.count(taken_) == 0 &&
        (keys_.front().kind == KeyEvent::Kind::kBreak ||
         keys_.front().kind == KeyEvent::Kind::kSignal)) {
      run_hooks();
      KeyEvent ev = keys_.front();
      keys_.pop_front();
      ++taken_;
      return ev;
    }
    return std::nullopt;
  }

  bool wait_for_key(unsigned ms) override {
    run_hooks();
    if (keys_.empty() || idle_ms_.count(taken_) == 0) return true;
    pass_idle(std::min(ms, idle_ms_[taken_]));
    return false;
  }

  // Called with the milliseconds of a pause as they pass.
  std::function<void(unsigned)> on_idle;

  std::size_t remaining() const { return keys_.size(); }
  std::size_t reads() const { return reads_; }

 private:
  void run_hooks() {
    auto it = hooks_.find(taken_);
    if (it == hooks_.end()) return;
    auto fns = std::move(it->second);
    hooks_.erase(it);
    for (auto& fn : fns) fn();
  }
  // ms of the pause at the front of the script pass; it ends when all have.
  void pass_idle(unsigned ms) {
    unsigned& left = idle_ms_[taken_];
    if (on_idle) on_idle(ms);
    left -= std::min(ms, left);
    if (left == 0) {
      idle_ms_.erase(taken_);
      keys_.pop_front();
      ++taken_;
    }
  }

  std::deque<KeyEvent> keys_;
  std::map<std::size_t, unsigned> idle_ms_;  // by the entry's place in the whole script
  std::map<std::size_t, std::vector<std::function<void()>>> hooks_;
  std::size_t taken_ = 0;
  std::size_t reads_ = 0;
};

// Time passes only in sleep_ms(); every sleep is logged.
class FakeClock : public Clock {
 public:
  double now() override { return static_cast<double>(ms_) / 1000.0; }
  void sleep_ms(unsigned ms) override {
    sleeps.push_back(ms);
    ms_ += ms;
    if (on_sleep) on_sleep(ms);
  }
  std::uint64_t elapsed_ms() const { return ms_; }
  void advance_ms(std::uint64_t ms) { ms_ += ms; }

  std::vector<unsigned> sleeps;
  std::function<void(unsigned)> on_sleep;

 private:
  std::uint64_t ms_ = 0;
};

class CountingDisplay : public Display {
 public:
  void present(const Screen&) override { ++presents; }
  int presents = 0;
};

// The interface's status inputs, as a RecordingPort is told to read them.
using hri::kInhibit;
using hri::kPresent;
using hri::kReady;

// One port access as a recording port saw it.
struct Access {
  bool write = false;
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  friend bool operator==(const Access&, const Access&) = default;
};
inline Access In(std::uint16_t a, std::uint8_t v) { return {false, a, v}; }
inline Access Out(std::uint16_t a, std::uint8_t v) { return {true, a, v}; }
std::string to_string(const Access& a);
std::string to_string(const std::vector<Access>& log);

// Logs every access.  Reads play back queued values per address; with none
// queued, a register reads back the last value written to it (0 at first),
// or a fixed value set with always().
class RecordingPort : public PortIo {
 public:
  std::uint8_t in(std::uint16_t address) override;
  void out(std::uint16_t address, std::uint8_t value) override;

  RecordingPort& reads(std::uint16_t address, std::vector<std::uint8_t> values);
  RecordingPort& always(std::uint16_t address, std::uint8_t value);
  // Called after every access (e.g. to change what the status reads).
  std::function<void(const Access&)> on_access;

  std::vector<Access> log;
  std::vector<Access> writes() const;
  void clear() { log.clear(); }

 private:
  std::map<std::uint16_t, std::deque<std::uint8_t>> queued_;
  std::map<std::uint16_t, std::uint8_t> fixed_;
  std::map<std::uint16_t, std::uint8_t> last_written_;
};

// A console on a scripted keyboard, a fake clock and a counting display.
struct TestConsole {
  ScriptedKeyboard keys;
  FakeClock clock;
  CountingDisplay display;
  Console con{display, keys, clock};

  TestConsole() {
    keys.on_idle = [this](unsigned ms) { clock.advance_ms(ms); };
  }

  // Runs the dialog; gives its exit code as run_dialog() does.
  int run(const std::function<void()>& dialog) { return run_dialog(con, dialog); }
  const Screen& screen() const { return con.screen(); }
  std::string row(int r) const { return con.screen().row_text(r); }
};

}  // namespace hri::test
