// SPDX-License-Identifier: GPL-2.0-or-later
// Any bytes typed on a terminal: the key decoder, fed them one at a time with
// pauses told in between, gives only keys the PC keyboard has (a character,
// a cursor or function key's scan code, a break), holds bytes only while a
// key sequence may still be coming, says how long they may wait, and lets
// them all go once the whole pause has been told.
//
// The first byte chooses the terminal type (its key sequences) and the
// character set; then every byte is typed, except 0xFF followed by n, which
// is a pause of n ms told to the decoder (0xFF 0xFF, or a last 0xFF,
// types 0xFF).
#include <array>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "terminal/caps.h"
#include "terminal/charset.h"
#include "terminal/keys.h"

namespace {

using hri::KeyDecoder;
using hri::KeyEvent;

constexpr const char* kTerms[] = {"xterm-256color", "vt100", "linux", "screen", "rxvt-unicode"};
constexpr std::size_t kTermCount = sizeof kTerms / sizeof kTerms[0];

const hri::TermCaps& caps_of(std::size_t i) {
  static std::array<std::optional<hri::TermCaps>, kTermCount> loaded;
  if (!loaded[i]) {
    loaded[i] = hri::TermCaps::load(kTerms[i]);
    hri::fuzz::require(loaded[i].has_value());
  }
  return *loaded[i];
}

hri::Charset charset_of(int choice) {
  if (choice == 0) return hri::Charset::utf8();
  std::array<char32_t, 128> latin1{};
  for (int b = 0xa0; b <= 0xff; ++b) latin1[static_cast<std::size_t>(b - 0x80)] = char32_t(b);
  return hri::Charset::eight_bit(latin1);
}

// The scan codes of the keys the decoder knows: cursor and editing keys,
// F1 to F12.
bool known_scan_code(int code) {
  return (code >= 59 && code <= 68) || (code >= 71 && code <= 83 && code != 74 && code != 78) ||
         code == 133 || code == 134;
}

void check(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& k : keys) {
    switch (k.kind) {
      case KeyEvent::Kind::kChar:
        break;
      case KeyEvent::Kind::kExtended:
        hri::fuzz::require(known_scan_code(k.code));
        break;
      case KeyEvent::Kind::kBreak:
        hri::fuzz::require(k.code == 0);
        break;
      default:
        hri::fuzz::require(false);  // ending the program is not the decoder's
    }
  }
}

void check_hold(const KeyDecoder& d) {
  const std::optional<int> left = d.ms_left();
  hri::fuzz::require(left.has_value() == d.waiting());
  if (left) hri::fuzz::require(*left >= 1 && *left <= KeyDecoder::kEscapeDelayMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const hri::TermCaps& caps = caps_of(data[0] % kTermCount);
  KeyDecoder d(caps.keys, charset_of((data[0] / kTermCount) % 2));
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      const std::uint8_t next = data[++i];
      check(next == 0xFF ? d.feed(next) : d.timeout(next));
    } else {
      check(d.feed(data[i]));
    }
    check_hold(d);
  }
  check(d.timeout(KeyDecoder::kEscapeDelayMs));
  hri::fuzz::require(!d.waiting());
  return 0;
}
