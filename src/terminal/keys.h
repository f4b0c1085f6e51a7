// SPDX-License-Identifier: GPL-2.0-or-later
// Typed bytes into PC keys, fed one byte at a time: the sequences the
// terminal's key capabilities name (Left kcub1 -> 0 and 75, F1 kf1 -> 0 and
// 59, kbs -> 8, kent -> 13 ...), characters gathered from their bytes in the
// terminal's character set, a lone Esc 27; a control sequence (ESC [ ...)
// that names no key of the terminal type is dropped whole, and one longer
// than any key's as it comes.  Nothing here
// reads, waits or looks at a clock: a byte that may begin a key sequence is
// held until the rest comes, and the owner tells the decoder how much time
// has passed with no byte (timeout()); once the pause reaches
// kEscapeDelayMs the held bytes stand alone.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/seams.h"
#include "terminal/caps.h"
#include "terminal/charset.h"

namespace hri {

class KeyDecoder {
 public:
  // How long a key sequence may pause between its bytes.
  static constexpr int kEscapeDelayMs = 25;

  KeyDecoder(const std::vector<TermCaps::KeyCap>& keys, const Charset& charset);

  // The keys that this byte completes (none while a sequence or a
  // character is still incomplete); the pause starts afresh.
  std::vector<KeyEvent> feed(unsigned char byte);
  // Bytes held for the rest of a key sequence (or a control sequence longer
  // than any key's being dropped up to its end).
  bool waiting() const { return !held_.empty() || dropping_sequence_; }
  // elapsed_ms more passed with no byte: once the pause since the last byte
  // reaches kEscapeDelayMs, the held bytes as what they are on their own.
  std::vector<KeyEvent> timeout(int elapsed_ms);
  // How much longer held bytes wait for the rest (0: due now); none when
  // nothing is held.
  std::optional<int> ms_left() const;

 private:
  void decode(bool final, std::vector<KeyEvent>& out);
  void take_sequence(std::size_t length, std::vector<KeyEvent>& out);
  void take_byte(unsigned char b, std::vector<KeyEvent>& out);
  std::optional<char32_t> gather_utf8(unsigned char b);

  // Every key sequence of the terminal, with the PC key it gives (none
  // for a key the PC keyboard has no code for: such a key is dropped).
  std::map<std::string, std::optional<KeyEvent>> sequences_;
  Charset charset_;
  std::string held_;
  int paused_ms_ = 0;  // since the last byte
  bool dropping_sequence_ = false;

  // A UTF-8 character being gathered.
  int utf8_left_ = 0;
  int utf8_length_ = 0;
  char32_t utf8_value_ = 0;
};

// A typed character as the PC key it is (empty: beyond Latin-1, no key).
std::optional<KeyEvent> key_of_character(char32_t ch);

}  // namespace hri
