// SPDX-License-Identifier: GPL-2.0-or-later
// Real output and the checked real arithmetic with its faults 200/205/207.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "support/fakes.h"

namespace hri {
namespace {

TEST(ConsoleRealOutput, Format) {
  struct Case {
    long double x;
    int width, decimals;
    const char* text;
  } cases[] = {
      {-0.04L, 0, 1, "-0.0"},  // the sign stays when it rounds to zero
      {0.04L, 0, 1, "0.0"},
      {-0.4L, 0, 0, "-0"},
      {0.0L, 0, 2, "0.00"},
      {-1e-30L, 0, 2, "-0.00"},
      {1e-30L, 3, 1, "0.0"},
      {155.5L, 0, 0, "156"},  // halves away from zero
      {2.5L, 0, 0, "3"},
      {-2.5L, 0, 0, "-3"},
      {0.5L, 0, 0, "1"},
      {0.125L, 0, 2, "0.13"},  // exact half, not to even
      {0.375L, 0, 2, "0.38"},
      {-0.125L, 0, 2, "-0.13"},
      {0.45, 0, 1, "0.5"},    // the double 0.45 is a little above
      {2.675, 0, 2, "2.67"},  // the double 2.675 is a little below
      {1.005, 0, 2, "1.00"},
      {99.95, 0, 1, "100.0"},  // carry into a new digit
      {9.5L, 0, 0, "10"},
      {-999.96L, 0, 1, "-1000.0"},
      {0.75L, 0, 1, "0.8"},  // 0 before the point
      {3.14159L, 8, 2, "    3.14"},
      {-3.14159L, 8, 3, "  -3.142"},
      {7.0L, 3, 0, "  7"},
      {1234.5L, 3, 1, "1234.5"},  // widened
      {-12.25L, 2, 2, "-12.25"},
      {179.5L, 6, 1, " 179.5"},
      {1e20L, 0, 0, "100000000000000000000"},
      {kRealMax, 0, 0, "170141183460314489226776631181521715200"},
      {0.1L, 0, 20, "0.10000000000000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_real(Real(c.x), c.width, c.decimals), c.text)
        << static_cast<double>(c.x) << ":" << c.width << ":" << c.decimals;
}

// The programs set the locale from the environment (for UTF-8); a decimal
// comma there must change neither the output nor the typed form.
TEST(ConsoleRealOutput, IndependentOfTheLocale) {
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"fi_FI.UTF-8", "fi_FI.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = name;
      break;
    }
  // The build makes fi_FI.UTF-8 in HRI_TEST_LOCPATH; ctest points LOCPATH there.
  ASSERT_NE(comma, nullptr) << "no locale with a decimal comma (LOCPATH=" << HRI_TEST_LOCPATH
                            << ")";
  test::TestConsole t;
  t.keys.type("2.5\r");
  Real typed = 0;
  int code = t.run([&] { typed = t.con.read_real(); });
  std::string text = format_real(Real(-12.25L), 0, 2);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(typed, Real(2.5));
  EXPECT_EQ(text, "-12.25");
}

TEST(ConsoleRealOutput, Integers) {
  EXPECT_EQ(format_int(-5, 4), "  -5");
  EXPECT_EQ(format_int(12345, 2), "12345");
  EXPECT_EQ(format_int(0, 0), "0");
  EXPECT_EQ(format_int(-2147483648L, 1), "-2147483648");
}

// Runs fn on a test console; gives the exit code and the report row.
std::pair<int, std::string> fault_of(const std::function<void()>& fn) {
  test::TestConsole t;
  int code = t.run(fn);
  return {code, t.row(1).substr(0, 31)};
}

TEST(CheckedReal, Faults) {
  const Real zero = 0;
  const Real big = kRealMax;
  struct Case {
    const char* name;
    std::function<void()> fn;
    int code;
  } cases[] = {
      {"division by zero", [&] { (void)(Real(1) / zero); }, 200},
      {"negative by zero", [&] { (void)(Real(-0.5) / zero); }, 200},
      {"zero by zero", [&] { (void)(zero / zero); }, 207},
      {"product too large", [&] { (void)(big * Real(1.0001)); }, 205},
      {"sum too large", [&] { (void)(big + big); }, 205},
      {"difference too large", [&] { (void)(-big - big); }, 205},
      {"quotient too large", [&] { (void)(big / Real(0.5)); }, 205},
      {"compound assignment",
       [&] {
         Real r = big;
         r *= 2;
       },
       205},
      {"round 2^31", [] { round_to_int(Real(2147483648.0L)); }, 207},
      {"round -2^31", [] { round_to_int(Real(-2147483648.0L)); }, 207},
      {"round up to 2^31", [] { round_to_int(Real(2147483647.5L)); }, 207},
      {"round -2^31 + 0.5", [] { round_to_int(Real(-2147483647.5L)); }, 207},
      {"checked beyond", [] { checked(kRealMax * 1.5L); }, 205},
  };
  for (const auto& c : cases) {
    auto [code, report] = fault_of(c.fn);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(report, "Runtime error " + std::to_string(c.code) + " at 0000:0000.") << c.name;
  }
}

TEST(CheckedReal, ResultsWithinRange) {
  EXPECT_EQ(Real(kRealMax) * Real(1), Real(kRealMax));
  EXPECT_EQ(Real(-kRealMax) + Real(0), Real(-kRealMax));
  EXPECT_EQ(Real(1) / Real(4), Real(0.25));
  EXPECT_EQ(Real(7) - Real(10), Real(-3));
  EXPECT_EQ(Real(1) / Real(3) * Real(3), Real(1));
  EXPECT_TRUE(Real(2) > Real(1.5));
  EXPECT_TRUE(Real(-1) < 0);

  struct Round {
    long double x;
    std::int32_t n;
  } rounds[] = {{2.5L, 3},
                {-2.5L, -3},
                {2.4999L, 2},
                {-0.5L, -1},
                {0.49L, 0},
                {2147483647.4L, 2147483647},
                {-2147483647.4L, -2147483647}};
  for (const auto& r : rounds) EXPECT_EQ(round_to_int(Real(r.x)), r.n) << (double)r.x;

  EXPECT_EQ(int_part(Real(-2.75L)), Real(-2));
  EXPECT_EQ(int_part(Real(2.75L)), Real(2));
  EXPECT_EQ(frac_part(Real(-2.75L)), Real(-0.75L));
  EXPECT_EQ(frac_part(Real(2.75L)), Real(0.75L));
  EXPECT_EQ(abs(Real(-3.5L)), Real(3.5L));
}

}  // namespace
}  // namespace hri
