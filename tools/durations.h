// SPDX-License-Identifier: GPL-2.0-or-later
// Minimum, median and maximum of a series of durations in microseconds, in
// memory that grows with the number of different values, not of samples.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace hri::trace {

class Durations {
 public:
  void add(std::int64_t micros) {
    ++counts_[micros];
    ++total_;
  }
  std::uint64_t count() const { return total_; }
  std::int64_t min() const { return counts_.begin()->first; }
  std::int64_t max() const { return counts_.rbegin()->first; }
  // The lower median.
  std::int64_t median() const;
  // "min 5000 us, median 5001 us, max 5003 us (255)", or "none".
  std::string summary() const;

 private:
  std::map<std::int64_t, std::uint64_t> counts_;
  std::uint64_t total_ = 0;
};

}  // namespace hri::trace
