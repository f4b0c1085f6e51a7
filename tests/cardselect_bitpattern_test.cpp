// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cardselect/bitpattern.h"

namespace hri {
namespace {

// The remainder is what bit_pattern leaves in its argument, which it changes while it works out
// the digits.
struct PatternCase {
  long double value;
  const char* text;
  long double remainder;
  // GoogleTest finds this by argument-dependent lookup and names a failing case by its value.
  friend void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << static_cast<double>(c.value);
  }
};

class BitPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(BitPatternTest, GivesTextAndLeavesRemainder) {
  const PatternCase& c = GetParam();
  // A copy, because the call changes it and the case is const.
  Real value(c.value);
  EXPECT_EQ(bit_pattern(value), c.text);
  // Exact comparison holds here: the remainders 0, 0.5 and 1 have no rounding in binary.
  EXPECT_EQ(value.value(), c.remainder);
}

// Each digit is a quotient, and what is left goes on to the next lower power of two: 300 / 128 is
// 2, leaving 44, then 32, 8 and 4 go once each and leave 0. The last digit only tells whether
// anything is left and takes nothing away, so odd values end with remainder 1.
INSTANTIATE_TEST_SUITE_P(
    Values, BitPatternTest,
    ::testing::Values(PatternCase{0, " 0  0  0  0  0  0  0  0", 0},
                      PatternCase{1, " 0  0  0  0  0  0  0  1", 1},
                      PatternCase{8, " 0  0  0  0  1  0  0  0", 0},
                      PatternCase{128, " 1  0  0  0  0  0  0  0", 0},
                      PatternCase{204, " 1  1  0  0  1  1  0  0", 0},
                      PatternCase{247, " 1  1  1  1  0  1  1  1", 1},
                      PatternCase{255, " 1  1  1  1  1  1  1  1", 1},
                      // Not whole: the last digit is 1 whenever anything is left.
                      PatternCase{0.5L, " 0  0  0  0  0  0  0  1", 0.5L},
                      // Above 255 the first quotient is no longer a bit.
                      PatternCase{300, " 2  0  1  0  1  1  0  0", 0},
                      // Two-digit quotients keep their first two characters.
                      PatternCase{1280, " 10  0  0  0  0  0  0  0", 0},
                      PatternCase{12800, " 10  0  0  0  0  0  0  0", 0}));

TEST(BitPattern, DigitsStandUnderTheirBitNumbers) {
  const std::string header = kBitNumberHeader;
  // Eight columns of three characters less the last one's trailing space. The size is asserted
  // before the indexing below, which reaches column 22.
  ASSERT_EQ(header.size(), 23u);
  for (int byte = 0; byte <= 255; ++byte) {
    Real value(byte);
    const std::string text = bit_pattern(value);
    ASSERT_EQ(text.size(), 23u) << byte;
    for (int k = 0; k <= 7; ++k) {
      const std::size_t at = 1 + 3 * (7 - k);  // 0-based column of bit k
      EXPECT_EQ(header[at], '0' + k);
      EXPECT_EQ(text[at], (byte >> k) & 1 ? '1' : '0') << "byte " << byte << " bit " << k;
    }
  }
}

}  // namespace
}  // namespace hri
