// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder on its own, fed byte by byte: every key the terminal type
// names in terminfo comes out as its PC key, a lone Esc as 27 once the pause
// has passed, characters gathered from their bytes in the terminal's set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "terminal/caps.h"
#include "terminal/charset.h"
#include "terminal/keys.h"

namespace hri {
namespace {

// Keys as the probe shows them: "0 75" for an extended key, "13" for Enter.
std::string shown(const std::vector<KeyEvent>& keys) {
  std::string s;
  for (const KeyEvent& k : keys) {
    if (!s.empty()) s += ' ';
    if (k.kind == KeyEvent::Kind::kExtended) s += "0 ";
    s += k.kind == KeyEvent::Kind::kBreak ? "break" : std::to_string(k.code);
  }
  return s;
}

// The pause after which held bytes stand alone, told at once.
std::vector<KeyEvent> pause(KeyDecoder& d) { return d.timeout(KeyDecoder::kEscapeDelayMs); }

// Every byte fed on its own; pauses where the text has '|'.
std::string decode(KeyDecoder& d, const std::string& bytes) {
  std::vector<KeyEvent> keys;
  for (char c : bytes) {
    std::vector<KeyEvent> got = c == '|' ? pause(d) : d.feed(static_cast<unsigned char>(c));
    keys.insert(keys.end(), got.begin(), got.end());
  }
  return shown(keys);
}

TermCaps caps_of(const char* term) {
  std::optional<TermCaps> caps = TermCaps::load(term);
  EXPECT_TRUE(caps.has_value()) << term;
  return caps.value_or(TermCaps{});
}

// The keys of the PC keyboard by the terminfo capability that names them.
struct NamedKey {
  const char* cap;
  const char* shown;
};

const NamedKey kNamedKeys[] = {
    {"kcub1", "0 75"}, {"kcuf1", "0 77"}, {"kcuu1", "0 72"}, {"kcud1", "0 80"}, {"khome", "0 71"},
    {"kend", "0 79"},  {"kpp", "0 73"},   {"knp", "0 81"},   {"kich1", "0 82"}, {"kdch1", "0 83"},
    {"kf1", "0 59"},   {"kf2", "0 60"},   {"kf5", "0 63"},   {"kf10", "0 68"},  {"kf11", "0 133"},
    {"kf12", "0 134"}, {"kbs", "8"},      {"kent", "13"},    {"kb2", "0 76"},
};

TEST(KeyDecoder, EveryNamedKeyOfEachTerminalType) {
  for (const char* term : {"xterm-256color", "linux", "vt100", "rxvt-unicode", "screen"}) {
    const TermCaps caps = caps_of(term);
    int checked = 0;
    for (const NamedKey& k : kNamedKeys) {
      for (const TermCaps::KeyCap& cap : caps.keys) {
        if (cap.name != k.cap) continue;
        SCOPED_TRACE(std::string(term) + " " + k.cap);
        KeyDecoder d(caps.keys, Charset::utf8());
        // Whole as soon as its last byte is in, or after the pause when a
        // longer sequence could still follow.
        std::string got = decode(d, cap.bytes);
        if (d.waiting()) {
          if (!got.empty()) got += ' ';
          got += shown(pause(d));
        }
        EXPECT_EQ(got, k.shown);
        ++checked;
      }
    }
    EXPECT_GE(checked, 10) << term;
  }
}

struct Typed {
  const char* name;
  std::string bytes;  // '|': a pause
  const char* shown;
};

TEST(KeyDecoder, EscapeCharactersAndBrokenSequences) {
  const TermCaps caps = caps_of("xterm-256color");
  const std::string left = [&] {
    for (const auto& k : caps.keys)
      if (k.name == "kcub1") return k.bytes;
    return std::string();
  }();
  ASSERT_FALSE(left.empty());
  // clang-format off
  const Typed cases[] = {
      {"a lone Esc after the pause", "\x1b|", "27"},
      {"Esc, a pause, then the rest of Left", "\x1b|" + left.substr(1), "27 79 68"},
      {"Left whole", left, "0 75"},
      {"Left and a letter", left + "a", "0 75 97"},
      {"Esc broken off by a letter", "\x1bOa", "27 79 97"},
      {"two Escs", "\x1b\x1b|", "27 27"},
      {"a key the PC has no code for (shift-Left)", "\x1b[1;2Da", "97"},
      {"a control sequence the terminal type does not name", "\x1b[1;9Da", "97"},
      {"one with an intermediate byte", "\x1b[5 @a", "97"},
      {"one broken off by Enter", "\x1b[1\r", "27 91 49 13"},
      {"Backspace as ^?", "\x7f", "8"},
      {"Backspace as ^H", "\x08", "8"},
      {"Enter", "\r", "13"},
      {"Ctrl-C read as a byte", "\x03", "break"},
      {"letters and digits", "a7", "97 55"},
      {"ä Ä ö", "\xc3\xa4\xc3\x84\xc3\xb6", "228 196 246"},
      // The cases of the terminal's robustness test, one byte at a time.
      {"a whole two-byte character", "\xc3\xa4x", "228 120"},
      {"a character split by a pause", "\xc3|\xa4x", "228 120"},
      {"a three-byte lead split twice", "\xe2|\x82|\xac" "ax", "97 120"},
      {"a lead byte broken off by a letter", "\xc3" "ax", "97 120"},
      {"a lead byte broken off by Enter", "\xc3\rx", "13 120"},
      {"a stray continuation byte", "\x80x", "120"},
      {"a byte that starts nothing", "\xffx", "120"},
      {"an overlong form of 'A'", "\xe0\x81\x81x", "120"},
      {"beyond Latin-1: no key", "\xe2\x82\xacx", "120"},
  };
  // clang-format on
  for (const Typed& t : cases) {
    SCOPED_TRACE(t.name);
    KeyDecoder d(caps.keys, Charset::utf8());
    EXPECT_EQ(decode(d, t.bytes), t.shown);
    EXPECT_FALSE(d.waiting());
  }
}

// The decoder keeps no clock: the pause is what its owner tells it, in
// parts as the owner's waits end; a byte starts it afresh.
TEST(KeyDecoder, HeldBytesStandAloneOnceThePausesToldReachTheDelay) {
  const TermCaps caps = caps_of("xterm-256color");
  KeyDecoder d(caps.keys, Charset::utf8());
  EXPECT_FALSE(d.ms_left().has_value());
  EXPECT_EQ(shown(d.timeout(1000)), "");  // nothing held: nothing due
  EXPECT_EQ(shown(d.feed(0x1b)), "");
  EXPECT_EQ(d.ms_left(), KeyDecoder::kEscapeDelayMs);
  EXPECT_EQ(shown(d.timeout(KeyDecoder::kEscapeDelayMs - 5)), "");
  EXPECT_EQ(d.ms_left(), 5);
  EXPECT_EQ(shown(d.feed(0x1b)), "27");  // the first Esc broken off by the second
  EXPECT_EQ(d.ms_left(), KeyDecoder::kEscapeDelayMs);
  EXPECT_EQ(shown(d.timeout(KeyDecoder::kEscapeDelayMs - 1)), "");
  EXPECT_EQ(shown(d.timeout(1)), "27");
  EXPECT_FALSE(d.waiting());
}

// A terminal whose Backspace key sends ^H (vt100, linux consoles set so)
// still takes the byte 0x7f as Backspace: both are 8.
TEST(KeyDecoder, BothBackspaceBytesUnderAnEntryWhoseBackspaceIsCtrlH) {
  const TermCaps caps = caps_of("vt100");
  const auto kbs = std::find_if(caps.keys.begin(), caps.keys.end(),
                                [](const TermCaps::KeyCap& k) { return k.name == "kbs"; });
  ASSERT_NE(kbs, caps.keys.end());
  ASSERT_EQ(kbs->bytes, "\x08");
  KeyDecoder d(caps.keys, Charset::utf8());
  EXPECT_EQ(decode(d, "\x7f"), "8");
  EXPECT_EQ(decode(d, "\x08"), "8");
  EXPECT_EQ(decode(d, "a\x7f\x7f"), "97 8 8");
}

// A control sequence longer than any key sends (a paste of junk, a
// terminal gone wrong) is not held without bound: dropped as it comes, up
// to its final byte, or up to a pause.
TEST(KeyDecoder, AnEndlessControlSequenceIsDroppedAsItComes) {
  const TermCaps caps = caps_of("xterm-256color");
  const std::string endless = "\x1b[" + std::string(5000, '1');
  KeyDecoder d(caps.keys, Charset::utf8());
  EXPECT_EQ(decode(d, endless + "~a"), "97");
  EXPECT_FALSE(d.waiting());
  EXPECT_EQ(decode(d, endless + "|1a"), "49 97");
  EXPECT_EQ(decode(d, endless + "\ra"), "13 97");
  // While it is dropped the decoder waits, with the pause's time to run.
  EXPECT_EQ(decode(d, endless), "");
  EXPECT_TRUE(d.waiting());
  EXPECT_EQ(d.ms_left(), KeyDecoder::kEscapeDelayMs);
}

TEST(KeyDecoder, LettersOfAnEightBitSet) {
  std::array<char32_t, 128> latin1{};
  for (int b = 0xa0; b <= 0xff; ++b)
    latin1[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(b);
  const TermCaps caps = caps_of("xterm-256color");
  KeyDecoder d(caps.keys, Charset::eight_bit(latin1));
  EXPECT_EQ(decode(d,
                   "\xe4\xc4\xf6\xd6"
                   "a\x85"),
            "228 196 246 214 97");
}

}  // namespace
}  // namespace hri
