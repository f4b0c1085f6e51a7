// SPDX-License-Identifier: GPL-2.0-or-later
// What a terminal type can do, read once from its terminfo entry: the
// strings that draw (cup, sgr0, setaf ...), the flags and numbers that shape
// the drawing, and the bytes every key of the terminal sends (each k*
// capability, the terminal's own extensions included).  Nothing here writes
// to a terminal: the strings are expanded into bytes for the caller to send.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct term;  // terminfo's TERMINAL

namespace hri {

class TermCaps {
 public:
  // The entry of terminal type name (nullptr: $TERM), sized for the terminal
  // on fd (-1: none).  Empty when there is no such entry.
  static std::optional<TermCaps> load(const char* name, int fd = -1);

  std::string cup, sgr0, setaf, setab, setf, setb, bold, blink, bel, clear, cnorm;
  std::string smkx, rmkx, cr, ind, tsl, fsl, dsl;
  int colors = 0;
  int columns = 0;  // the entry's size (or the terminal's, when fd tells it)
  int lines = 0;
  bool auto_margins = false;    // am
  bool newline_glitch = false;  // xenl
  bool status_line = false;     // hs
  bool xterm_title = false;     // XT: xterm's title sequences, title stack included

  struct KeyCap {
    std::string name;   // kcub1, kf1, kLFT5 ...
    std::string bytes;  // what the key sends
  };
  std::vector<KeyCap> keys;

  // A capability as the bytes to send (padding applied as terminfo says),
  // with its parameters; "" for a capability the terminal lacks.
  std::string put(const std::string& cap) const;
  std::string put(const std::string& cap, int p1) const;
  std::string put(const std::string& cap, int p1, int p2) const;

 private:
  std::shared_ptr<term> entry_;
};

}  // namespace hri
