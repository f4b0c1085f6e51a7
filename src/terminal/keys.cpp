// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/keys.h"

#include <algorithm>
#include <cstdint>

namespace hri {

namespace {

KeyEvent extended(int code) {
  return KeyEvent{KeyEvent::Kind::kExtended, static_cast<std::uint8_t>(code)};
}
KeyEvent character(int code) {
  return KeyEvent{KeyEvent::Kind::kChar, static_cast<std::uint8_t>(code)};
}

// The PC key of a terminfo key capability.
std::optional<KeyEvent> pc_key(const std::string& cap) {
  static const std::map<std::string, KeyEvent> kKeys = {
      {"kcub1", extended(75)}, {"kcuf1", extended(77)}, {"kcuu1", extended(72)},
      {"kcud1", extended(80)}, {"khome", extended(71)}, {"ka1", extended(71)},
      {"kend", extended(79)},  {"kc1", extended(79)},   {"kpp", extended(73)},
      {"ka3", extended(73)},   {"knp", extended(81)},   {"kc3", extended(81)},
      {"kb2", extended(76)},   {"kich1", extended(82)}, {"kdch1", extended(83)},
      {"kf11", extended(133)}, {"kf12", extended(134)}, {"kbs", character(8)},
      {"kent", character(13)},
  };
  if (auto it = kKeys.find(cap); it != kKeys.end()) return it->second;
  for (int f = 1; f <= 10; ++f)
    if (cap == "kf" + std::to_string(f)) return extended(58 + f);
  return std::nullopt;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

constexpr std::size_t kIncomplete = std::string::npos;

// No key sends a control sequence this long: one that runs on (a paste of
// junk, a terminal gone wrong) is not a key, and is not held.
constexpr std::size_t kLongestControlSequence = 32;

// The length of the control sequence (ESC [, parameters, intermediates, a
// final byte) that bytes begin with; kIncomplete while its final byte is
// still to come, 0 when they begin with none.
std::size_t control_sequence_length(const std::string& bytes) {
  if (bytes.size() < 2 || bytes[0] != '\x1b' || bytes[1] != '[') return 0;
  auto in = [](char c, int lo, int hi) {
    const auto b = static_cast<unsigned char>(c);
    return b >= lo && b <= hi;
  };
  std::size_t i = 2;
  while (i < bytes.size() && in(bytes[i], 0x30, 0x3f)) ++i;
  while (i < bytes.size() && in(bytes[i], 0x20, 0x2f)) ++i;
  if (i == bytes.size()) return kIncomplete;
  return in(bytes[i], 0x40, 0x7e) ? i + 1 : 0;
}

}  // namespace

std::optional<KeyEvent> key_of_character(char32_t ch) {
  if (ch == 127 || ch == 8) return character(8);
  if (ch == 3) return KeyEvent{KeyEvent::Kind::kBreak, 0};  // Ctrl-C read as a byte
  if (ch <= 255) return character(static_cast<int>(ch));
  return std::nullopt;
}

KeyDecoder::KeyDecoder(const std::vector<TermCaps::KeyCap>& keys, const Charset& charset)
    : charset_(charset) {
  for (const TermCaps::KeyCap& k : keys) {
    const std::optional<KeyEvent> key = pc_key(k.name);
    auto [it, added] = sequences_.emplace(k.bytes, key);
    // Two capabilities sending the same bytes: the one with a PC key wins.
    if (!added && !it->second) it->second = key;
  }
}

std::vector<KeyEvent> KeyDecoder::feed(unsigned char byte) {
  std::vector<KeyEvent> out;
  paused_ms_ = 0;
  if (dropping_sequence_) {
    if (byte >= 0x20 && byte <= 0x3f) return out;  // more of it
    dropping_sequence_ = false;
    if (byte >= 0x40 && byte <= 0x7e) return out;  // its final byte
  }
  held_.push_back(static_cast<char>(byte));
  decode(false, out);
  return out;
}

std::vector<KeyEvent> KeyDecoder::timeout(int elapsed_ms) {
  std::vector<KeyEvent> out;
  if (!waiting() || elapsed_ms <= 0) return out;
  paused_ms_ = std::min(kEscapeDelayMs, paused_ms_ + std::min(elapsed_ms, kEscapeDelayMs));
  if (paused_ms_ >= kEscapeDelayMs) {
    dropping_sequence_ = false;
    decode(true, out);
  }
  return out;
}

std::optional<int> KeyDecoder::ms_left() const {
  if (!waiting()) return std::nullopt;
  return kEscapeDelayMs - paused_ms_;
}

// Takes keys off the front of the held bytes for as long as that can be
// decided: a sequence once it cannot grow into a longer one, a byte on its
// own once no sequence begins with the bytes held.  When final, nothing
// more comes: what is held is taken as it stands.
void KeyDecoder::decode(bool final, std::vector<KeyEvent>& out) {
  while (!held_.empty()) {
    auto it = sequences_.lower_bound(held_);
    const bool exact = it != sequences_.end() && it->first == held_;
    const auto longer = exact ? std::next(it) : it;
    const bool may_grow = longer != sequences_.end() && starts_with(longer->first, held_);
    if (may_grow && !final) return;  // wait for the rest
    if (exact) {
      take_sequence(held_.size(), out);
      continue;
    }
    // A control sequence the terminal type does not name (a modified key
    // its entry lacks, as under screen or tmux) is a key the PC keyboard has
    // no code for: dropped whole, not typed as Esc and its characters.
    const std::size_t unknown = control_sequence_length(held_);
    if (unknown == kIncomplete && !final) {
      if (held_.size() < kLongestControlSequence) return;
      held_.clear();  // dropped as it comes, up to its final byte or a pause
      utf8_left_ = 0;
      dropping_sequence_ = true;
      return;
    }
    if (unknown != kIncomplete && unknown > 0) {
      held_.erase(0, unknown);
      utf8_left_ = 0;
      continue;
    }
    // No sequence is the bytes held: the longest one they begin with, or
    // else the first byte on its own; the rest is decoded afresh.
    std::size_t length = 0;
    for (std::size_t n = held_.size() - 1; n >= 1 && length == 0; --n)
      if (sequences_.count(held_.substr(0, n)) != 0) length = n;
    if (length > 0) {
      take_sequence(length, out);
    } else {
      const auto b = static_cast<unsigned char>(held_.front());
      held_.erase(0, 1);
      take_byte(b, out);
    }
  }
}

void KeyDecoder::take_sequence(std::size_t length, std::vector<KeyEvent>& out) {
  const std::optional<KeyEvent>& key = sequences_.at(held_.substr(0, length));
  held_.erase(0, length);
  utf8_left_ = 0;  // a character broken off by a key
  if (key) out.push_back(*key);
}

void KeyDecoder::take_byte(unsigned char b, std::vector<KeyEvent>& out) {
  std::optional<char32_t> ch;
  if (charset_.kind() == Charset::Kind::kEightBit) {
    ch = charset_.decode_byte(b);
  } else {
    ch = gather_utf8(b);
  }
  if (!ch) return;
  if (auto key = key_of_character(*ch)) out.push_back(*key);
}

// One typed byte; a character once its last byte is in.  A sequence broken
// off is dropped, and the byte that broke it counts on its own.
std::optional<char32_t> KeyDecoder::gather_utf8(unsigned char b) {
  if (utf8_left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_value_ = (utf8_value_ << 6) | (b & 0x3Fu);
      if (--utf8_left_ > 0) return std::nullopt;
      // Longer than needed (an overlong form): no character.
      if (utf8_length_ > 2 && utf8_value_ < 0x800) return std::nullopt;
      return utf8_value_;
    }
    utf8_left_ = 0;
  }
  if (b < 0x80) return b;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_left_ = 1;
    utf8_value_ = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_left_ = 2;
    utf8_value_ = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_left_ = 3;
    utf8_value_ = b & 0x07u;
  }
  utf8_length_ = utf8_left_ + 1;
  return std::nullopt;  // a lead byte, or one that starts no character
}

}  // namespace hri
