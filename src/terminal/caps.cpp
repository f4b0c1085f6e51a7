// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/caps.h"

// Last: curses and terminfo define many macros.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace hri {

namespace {

// tputs() hands the bytes over one at a time to a plain function.
std::string* g_sink = nullptr;

int sink_char(int c) {
  if (g_sink != nullptr) g_sink->push_back(static_cast<char>(c));
  return c;
}

std::string string_cap(const char* name) {
  const char* s = ::tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

bool flag_cap(const char* name) { return ::tigetflag(name) > 0; }

// Makes entry the current terminal for as long as it lives: the terminfo
// functions read their entry from there.
class CurrentEntry {
 public:
  explicit CurrentEntry(TERMINAL* entry) : previous_(::set_curterm(entry)) {}
  ~CurrentEntry() { ::set_curterm(previous_); }
  CurrentEntry(const CurrentEntry&) = delete;
  CurrentEntry& operator=(const CurrentEntry&) = delete;

 private:
  TERMINAL* previous_;
};

void add_key(std::vector<TermCaps::KeyCap>& keys, const char* name) {
  if (name == nullptr || name[0] != 'k') return;
  std::string bytes = string_cap(name);
  if (!bytes.empty()) keys.push_back({name, std::move(bytes)});
}

}  // namespace

std::optional<TermCaps> TermCaps::load(const char* name, int fd) {
  TERMINAL* const before = cur_term;
  int err = 0;
  if (::setupterm(name, fd, &err) != OK || cur_term == before) {
    ::set_curterm(before);
    return std::nullopt;
  }
  TermCaps c;
  c.entry_.reset(cur_term, [](TERMINAL* t) { ::del_curterm(t); });
  ::set_curterm(before);

  const CurrentEntry current(c.entry_.get());
  c.cup = string_cap("cup");
  c.sgr0 = string_cap("sgr0");
  c.setaf = string_cap("setaf");
  c.setab = string_cap("setab");
  c.setf = string_cap("setf");
  c.setb = string_cap("setb");
  c.bold = string_cap("bold");
  c.blink = string_cap("blink");
  c.bel = string_cap("bel");
  c.clear = string_cap("clear");
  c.cnorm = string_cap("cnorm");
  c.smkx = string_cap("smkx");
  c.rmkx = string_cap("rmkx");
  c.cr = string_cap("cr");
  c.ind = string_cap("ind");
  c.tsl = string_cap("tsl");
  c.fsl = string_cap("fsl");
  c.dsl = string_cap("dsl");
  c.colors = ::tigetnum("colors");
  c.columns = ::tigetnum("cols");
  c.lines = ::tigetnum("lines");
  c.auto_margins = flag_cap("am");
  c.newline_glitch = flag_cap("xenl");
  c.status_line = flag_cap("hs");
  c.xterm_title = flag_cap("XT");

  // Every key capability: the standard ones by their names, then the
  // entry's own extensions (xterm's modified keys kLFT5 ...), which come
  // after its extended flags and numbers in the list of extended names.
  for (int i = 0; strnames[i] != nullptr; ++i) add_key(c.keys, strnames[i]);
  const TERMTYPE& type = c.entry_->type;
  const int first_string = type.ext_Booleans + type.ext_Numbers;
  for (int i = 0; i < type.ext_Strings; ++i) add_key(c.keys, type.ext_Names[first_string + i]);
  return c;
}

std::string TermCaps::put(const std::string& cap) const {
  std::string out;
  if (cap.empty()) return out;
  const CurrentEntry current(entry_.get());
  g_sink = &out;
  ::tputs(cap.c_str(), 1, sink_char);
  g_sink = nullptr;
  return out;
}

std::string TermCaps::put(const std::string& cap, int p1) const {
  if (cap.empty()) return "";
  std::string expanded;
  {
    const CurrentEntry current(entry_.get());
    const char* s = ::tiparm(cap.c_str(), p1);
    if (s != nullptr) expanded = s;
  }
  return put(expanded);
}

std::string TermCaps::put(const std::string& cap, int p1, int p2) const {
  if (cap.empty()) return "";
  std::string expanded;
  {
    const CurrentEntry current(entry_.get());
    const char* s = ::tiparm(cap.c_str(), p1, p2);
    if (s != nullptr) expanded = s;
  }
  return put(expanded);
}

}  // namespace hri
