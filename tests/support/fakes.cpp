/*
 * Fakes and checks that dialog and port tests lean on. A recording port picks each read's value
 * from what the test has set up, logs the access and then calls the test's hook, which may change
 * later reads. The rest turns accesses, exceptions and screen cells into text that a failed test
 * can print.
 */
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace hri::test {

std::string failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const PortFailure& e) {
    return e.what();
  }
  // ADD_FAILURE marks the test as failed without stopping it, so the caller still gets a string,
  // an empty one. An exception of another type passes through.
  ADD_FAILURE() << "no PortFailure";
  return {};
}

std::string to_string(const Access& a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s 0x%03x 0x%02x", a.write ? "out" : "in", a.address, a.value);
  return buf;
}

std::string to_string(const std::vector<Access>& log) {
  std::string s;
  for (const auto& a : log) s += to_string(a) + "\n";
  return s;
}

std::uint8_t RecordingPort::in(std::uint16_t address) {
  std::uint8_t v = 0;
  // Queued values go first, then the fixed one, then the last write, then 0. After reads(a, {1,
  // 2}) and always(a, 9), reads of a give 1, 2, 9, 9.
  auto q = queued_.find(address);
  if (q != queued_.end() && !q->second.empty()) {
    v = q->second.front();
    q->second.pop_front();
  } else if (auto f = fixed_.find(address); f != fixed_.end()) {
    v = f->second;
  } else if (auto w = last_written_.find(address); w != last_written_.end()) {
    v = w->second;
  }
  log.push_back(In(address, v));
  // v is already chosen here, so what the hook queues or fixes shows from the next read on.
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

::testing::AssertionResult CellsAre(const Screen& s, int col, int row, std::string_view utf8,
                                    int fg, int bg, bool blink) {
  // Compared by code point, one to a cell, so a character of several bytes takes one column.
  std::u32string want = decode_utf8(utf8);
  for (std::size_t i = 0; i < want.size(); ++i) {
    int c = col + static_cast<int>(i);
    const Cell& cell = s.at(c, row);
    if (cell.ch != want[i])
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << ": text is \""
             << s.text_at(col, row, static_cast<int>(want.size())) << "\", want \"" << utf8 << "\"";
    if (cell.attr.fg != fg || cell.attr.bg != bg || cell.attr.blink != blink)
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << " ('" << encode_utf8(cell.ch) << "'): colour fg "
             << int(cell.attr.fg) << " bg " << int(cell.attr.bg) << " blink " << cell.attr.blink
             << ", want fg " << fg << " bg " << bg << " blink " << blink;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hri::test
