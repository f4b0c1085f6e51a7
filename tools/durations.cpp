// SPDX-License-Identifier: GPL-2.0-or-later
#include "durations.h"

namespace hri::trace {

std::int64_t Durations::median() const {
  std::uint64_t seen = 0;
  // Subtracting one before halving gives the lower middle sample: of 4 samples wanted is 1, first
  // passed by the second in ascending order; of 5 it is 2, the third.
  const std::uint64_t wanted = (total_ - 1) / 2;
  for (const auto& [micros, n] : counts_) {
    seen += n;
    if (seen > wanted) return micros;
  }
  return 0;
}

std::string Durations::summary() const {
  if (total_ == 0) return "none";
  return "min " + std::to_string(min()) + " us, median " + std::to_string(median()) + " us, max " +
         std::to_string(max()) + " us (" + std::to_string(total_) + ")";
}

}  // namespace hri::trace
