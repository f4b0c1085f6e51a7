// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seams of the console: what shows the screen, where keys come
// from, and the clock (base/clock.h, shared with the port layer).  The
// terminal back end implements them for real; tests use a scripted keyboard
// and a fake clock.
#pragma once

#include <cstdint>
#include <optional>

#include "base/clock.h"

namespace hri {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // Make what the user sees match the model (and beep for new bells).
  virtual void present(const Screen& screen) = 0;
};

// One key from the keyboard, or the reason there will be none.
struct KeyEvent {
  enum class Kind {
    kChar,      // an ordinary key: code is its character (Enter 13, Esc 27, Backspace 8)
    kExtended,  // a cursor or function key: code is its PC scan code
    kBreak,     // Ctrl-C / Ctrl-Break
    kClosed,    // end of input: the keyboard is gone (treated as Ctrl-Break)
    kSignal,    // a terminating signal arrived: code is the signal number
  };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key (or break, end of input, signal).
  virtual KeyEvent read_key() = 0;
  // Without waiting: a pending break, end of input or signal, if any.  Keys
  // typed ahead stay queued for read_key().
  virtual std::optional<KeyEvent> pending_interrupt() = 0;
  // Waits at most ms milliseconds of the clock for a key (or a break, end of
  // input or signal): true when there is one, which read_key() then gives
  // without waiting; false when the time ran out.
  virtual bool wait_for_key(unsigned ms) = 0;
};

}  // namespace hri
