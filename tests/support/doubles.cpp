// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/doubles.h"

#include "base/hex.h"

namespace hri::test {

// Gives port accesses a text form and stands in for a port whose registers are plain maps. out()
// keeps the last byte per address, which in() may read back later. Both add to log before they
// call on_access, so the callback sees its own access there, and a change it makes takes effect
// from the next access.
std::string to_string(const Access& a) {
  return std::string(a.write ? "out " : "in ") + hex_text(a.address, 3) + " " +
         hex_text(a.value, 2);
}

std::string to_string(const std::vector<Access>& log) {
  std::string s;
  for (const auto& a : log) s += to_string(a) + "\n";
  return s;
}

std::uint8_t RecordingPort::in(std::uint16_t address) {
  std::uint8_t v = 0;
  auto q = queued_.find(address);
  // Queued values win over a fixed one, and that over the last write: after queueing 1 and 2 and
  // fixing 9, reads give 1, 2, 9, 9.
  if (q != queued_.end() && !q->second.empty()) {
    v = q->second.front();
    q->second.pop_front();
  } else if (auto f = fixed_.find(address); f != fixed_.end()) {
    v = f->second;
  } else if (auto w = last_written_.find(address); w != last_written_.end()) {
    v = w->second;
  }
  log.push_back(In(address, v));
  if (on_access) on_access(log.back());
  return v;
}

void RecordingPort::out(std::uint16_t address, std::uint8_t value) {
  last_written_[address] = value;
  log.push_back(Out(address, value));
  if (on_access) on_access(log.back());
}

RecordingPort& RecordingPort::reads(std::uint16_t address, std::vector<std::uint8_t> values) {
  for (auto v : values) queued_[address].push_back(v);
  return *this;
}

RecordingPort& RecordingPort::always(std::uint16_t address, std::uint8_t value) {
  fixed_[address] = value;
  return *this;
}

std::vector<Access> RecordingPort::writes() const {
  std::vector<Access> w;
  for (const auto& a : log)
    if (a.write) w.push_back(a);
  return w;
}

}  // namespace hri::test
