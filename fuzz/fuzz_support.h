// Seams for the fuzz targets: a keyboard that types the fuzzer's bytes, a
// clock that only counts, a display that shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "console/console.h"
#include "console/seams.h"

namespace hri::fuzz {

// Bytes become keys: 0xE0 followed by a byte is a cursor/function key with
// that scan code; 0x03 is Ctrl-Break; every other byte an ordinary key.
// When the bytes run out the keyboard is closed.
class BytesKeyboard : public Keyboard {
 public:
  BytesKeyboard(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  KeyEvent read_key() override {
    if (p_ == end_) return {KeyEvent::Kind::kClosed, 0};
    std::uint8_t b = *p_++;
    if (b == 0xE0 && p_ != end_) return {KeyEvent::Kind::kExtended, *p_++};
    if (b == 0x03) return {KeyEvent::Kind::kBreak, 0};
    return {KeyEvent::Kind::kChar, b};
  }
  std::optional<KeyEvent> pending_interrupt() override { return std::nullopt; }
  bool wait_for_key(unsigned) override { return true; }  // every byte is typed already

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

class CountingClock : public Clock {
 public:
  double now() override { return static_cast<double>(ms_) / 1000.0; }
  void sleep_ms(unsigned ms) override { ms_ += ms; }

 private:
  std::uint64_t ms_ = 0;
};

class NullDisplay : public Display {
 public:
  void present(const Screen&) override {}
};

// Aborts (a crash for the fuzzer) when the condition does not hold.
inline void require(bool ok) {
  if (!ok) std::abort();
}

inline void require_sane_screen(const Console& con) {
  const Screen& s = con.screen();
  require(s.cursor_col() >= 1 && s.cursor_col() <= kColumns);
  require(s.cursor_row() >= 1 && s.cursor_row() <= kRows);
}

}  // namespace hri::fuzz
