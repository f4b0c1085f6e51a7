// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta, the built program, on the numbers it takes: encoded and decoded,
// rounded from their own digits, read alike in every locale, refused when
// malformed or out of range, and warned about where they can go wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/hri_dta.h"
#include "support/locales.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;
using Result = DtaResult;

// An environment variable set for a scope (the programs run then inherit
// it), put back as it was after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST_F(HriDtaTest, EncodeAndDecode) {
  struct Case {
    const char *number, *bytes, *shown;
  };
  for (const Case& c :
       {Case{"0.1", "7D CD CC CC CC 4C", "0.1"}, Case{"1000", "8A 00 00 00 00 7A", "1000"},
        Case{"-90.5", "87 00 00 00 00 B5", "-90.5"}, Case{"0", "00 00 00 00 00 00", "0"},
        Case{"1.5e2", "88 00 00 00 00 16", "150"}, Case{"+255", "88 00 00 00 00 7F", "255"},
        Case{"1e-40", "00 00 00 00 00 00", "0"}}) {
    SCOPED_TRACE(c.number);
    const Result e = run({"encode", c.number});
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out, std::string(c.bytes) + "\n");
    const Result d = run({"decode", c.bytes});
    EXPECT_EQ(d.code, 0) << d.err;
    EXPECT_EQ(d.out, std::string(c.shown) + "\n");
  }
  EXPECT_EQ(run({"decode", "7d", "cd", "cc", "cc", "cc", "4c"}).out, "0.1\n");
  EXPECT_EQ(run({"decode", "7DCDCCCCCC4C"}).out, "0.1\n");
  EXPECT_EQ(run({"decode", "00 FF FF FF FF FF"}).out, "0\n");
  EXPECT_EQ(run({"decode", "81 00 00 00 00"}).code, 2);
  EXPECT_EQ(run({"decode", "81 00 00 00 00 0G"}).code, 2);
  EXPECT_EQ(run({"decode", "81 00 00 00 00 00 00"}).code, 2);
}

// A number is rounded to the 6-byte real from its own digits, not from a
// long double read to the nearest first: one just below a half of the last
// place stays below it (1 + 2^-40 less a little gives 1; the largest
// magnitude plus a half place less a little gives the largest), the half
// itself goes away from zero.
TEST_F(HriDtaTest, NumbersAreRoundedFromTheirOwnDigits) {
  struct Case {
    const char *number, *bytes;  // bytes empty: refused as too large
  };
  for (const Case& c : {
           Case{"1.0000000000009094947017729282379150390624999999999999", "81 00 00 00 00 00"},
           Case{"1.0000000000009094947017729282379150390625", "81 01 00 00 00 00"},
           Case{"-1.0000000000009094947017729282379150390624999999999999", "81 00 00 00 00 80"},
           Case{"-1.0000000000009094947017729282379150390625", "81 01 00 00 00 80"},
           Case{"1.7014118346039e38", "FF FF FF FF FF 7F"},
           Case{"1.7014118346039186047923196744870291046399e38", "FF FF FF FF FF 7F"},
           Case{"-1.7014118346039186047923196744870291046399e38", "FF FF FF FF FF FF"},
           Case{"1.70141183460391860479231967448702910464e38", ""},
       }) {
    SCOPED_TRACE(c.number);
    const Result r = run({"encode", c.number});
    if (*c.bytes == '\0') {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, std::string(c.bytes) + "\n");
    }
  }
}

// A Finnish locale, whose decimal separator is a comma, changes nothing:
// numbers are read and printed with a point, and a comma is refused.
TEST_F(HriDtaTest, TheLocaleChangesNoNumber) {
  std::string why;
  const std::string locales = test::test_locale_dir(&why);
  ASSERT_FALSE(locales.empty()) << why;
  const ScopedEnv locpath("LOCPATH", locales.c_str());
  for (const char* locale : {"fi_FI.UTF-8", "fi_FI.ISO-8859-15"}) {
    SCOPED_TRACE(locale);
    const ScopedEnv all("LC_ALL", locale);
    EXPECT_EQ(run({"encode", "0.5"}).out, "80 00 00 00 00 00\n");
    EXPECT_EQ(run({"decode", "7D CD CC CC CC 4C"}).out, "0.1\n");
    EXPECT_EQ(run({"encode", "0,5"}).code, 2);
    ASSERT_EQ(run(kSampleConstants + std::vector<std::string>{"--force"}).code, 0);
    EXPECT_NE(run({"show", "ROTAOPAR.DTA"}).out.find("command_per_degree = 0.5 "),
              std::string::npos);
  }
}

TEST_F(HriDtaTest, MalformedNumbersAreRefused) {
  const std::vector<std::string> options = {"--base",     "--top",     "--per-degree",
                                            "--ccw-stop", "--cw-stop", "--guard"};
  for (const std::string bad :
       {"1,5", "abc", "", "0x10", "nan", "inf", "1e39", "12abc", "1.2.3", "--"}) {
    for (const auto& option : options) {
      std::vector<std::string> args = kSampleConstants;
      const auto at = std::find(args.begin(), args.end(), option);
      *(at + 1) = bad;
      const Result r = run(args);
      EXPECT_EQ(r.code, 2) << option << " " << bad;
      EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    }
  }
  for (const std::string bad : {"1.5", "70000", "-40000", "x", ""}) {
    const Result r = run({"setup", "--lpt", bad});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("--lpt"), std::string::npos) << r.err;
  }
  EXPECT_EQ(run({"encode", "abc"}).code, 2);
  EXPECT_EQ(run({"encode", "2e38"}).code, 2);
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, WarnsAboutConstantsThatCanGoWrong) {
  struct Case {
    std::vector<std::string> changes;  // option, value
    const char* warning;               // nullptr: none
  };
  const Case cases[] = {
      {{}, nullptr},
      {{"--base", "100", "--top", "300"}, "from 104.0 to 280.0, outside 0..255"},
      {{"--base", "-10", "--top", "170"}, "outside 0..255"},
      {{"--top", "300", "--per-degree", "1"}, "to 296.0, outside 0..255"},
      {{"--top", "255.4", "--per-degree", "0.66"}, nullptr},
      {{"--base", "200", "--top", "20"}, "is not above --base"},
      {{"--per-degree", "0"}, "--per-degree is 0"},
      // The run-time error ROTAKO stops with: not the same with a guard band
      // and without one.
      {{"--per-degree", "0", "--guard", "4"}, "constants screen with run-time error 200"},
      {{"--per-degree", "0", "--guard", "0"}, "constants screen with run-time error 207"},
      // Exactly 0..255 is inside; one more is not.
      {{"--base", "20", "--top", "255", "--per-degree", "1", "--guard", "0"}, nullptr},
      {{"--base", "0", "--top", "255", "--per-degree", "1", "--guard", "0"}, nullptr},
      {{"--base", "20", "--top", "256", "--per-degree", "1", "--guard", "0"}, "to 256.0, outside"},
      // Falling from the base, the numbers fold up to just below the top.
      {{"--top", "300", "--per-degree", "-0.5"}, "from 28.0 to 296.0, outside 0..255"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = kSampleConstants;
    for (std::size_t i = 0; i < c.changes.size(); i += 2)
      *(std::find(args.begin(), args.end(), c.changes[i]) + 1) = c.changes[i + 1];
    args.push_back("--force");
    const Result r = run(args);
    SCOPED_TRACE(testing::PrintToString(c.changes));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
    if (c.warning == nullptr) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    }
  }
}

// A value below the smallest 6-byte real is stored as 0 with a warning,
// however far below: also where even long double holds only 0.
TEST_F(HriDtaTest, EveryValueThatBecomesZeroWarns) {
  struct Case {
    const char* guard;
    bool warns;
  };
  for (const Case& c :
       {Case{"1e-50", true}, Case{"5e-999999999999999999999", true},
        Case{"-5e-999999999999999999999", true}, Case{"1e-4951", true},
        Case{"0e-999999999999999999999", false}, Case{"0.000", false}, Case{"-0", false}}) {
    SCOPED_TRACE(c.guard);
    std::vector<std::string> args = kSampleConstants;
    *(std::find(args.begin(), args.end(), "--guard") + 1) = c.guard;
    args.push_back("--force");
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    const bool warned =
        r.err.find(std::string("warning: --guard: ") + c.guard +
                   " is below the smallest 6-byte real and is stored as 0") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << r.err;
    const auto bytes = file_bytes(dir / "ROTAOPAR.DTA");
    ASSERT_EQ(bytes.size(), kConstantsRecordSize);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.end()),
              std::vector<std::uint8_t>(6, 0));
  }
  // encode says so too.
  const Result e = run({"encode", "1e-50"});
  EXPECT_EQ(e.out, "00 00 00 00 00 00\n");
  EXPECT_NE(e.err.find("warning: encode: 1e-50 is below the smallest 6-byte real"),
            std::string::npos)
      << e.err;
}

// lpt_number is a 16-bit integer: its two ends are stored as given, one
// beyond is refused and nothing written (32768 would be -32768, LPT2).
TEST_F(HriDtaTest, TheEndsOfTheSixteenBitPortNumber) {
  struct Case {
    const char* lpt;
    int code;
    std::uint8_t low, high;
  };
  for (const Case& c :
       {Case{"32767", 0, 0xFF, 0x7F}, Case{"-32768", 0, 0x00, 0x80}, Case{"+1", 0, 0x01, 0x00},
        Case{"32768", 2, 0, 0}, Case{"-32769", 2, 0, 0}, Case{"65535", 2, 0, 0}}) {
    SCOPED_TRACE(c.lpt);
    fs::remove(dir / "S.DTA");
    const Result r = run({"setup", "--lpt", c.lpt, "-o", "S.DTA"});
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find(std::string("--lpt: ") + c.lpt + " is outside -32768..32767"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(dir / "S.DTA"));
      continue;
    }
    const auto bytes = file_bytes(dir / "S.DTA");
    ASSERT_EQ(bytes.size(), kSetupRecordSize);
    EXPECT_EQ(bytes[4], c.low);
    EXPECT_EQ(bytes[5], c.high);
  }
}

}  // namespace
}  // namespace hri::test
