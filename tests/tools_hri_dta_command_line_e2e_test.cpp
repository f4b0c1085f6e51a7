// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta's command line, the built program: the forms of an option,
// negative numbers as values and as arguments, usage errors, the help of
// every command, and the version.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/version.h"
#include "config/records.h"
#include "support/hri_dta.h"

namespace hri::test {
namespace {

using Result = DtaResult;

// The forms an option may take: "--name value", "--name=value", and -o's
// value joined to it ("-oFILE") as with any short option.
TEST_F(HriDtaTest, OptionsInEachForm) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::int16_t lpt;
  };
  const Case cases[] = {
      {{"setup", "-oA.DTA"}, "A.DTA", 1},
      {{"setup", "--output=B.DTA", "--lpt=-2"}, "B.DTA", -2},
      {{"setup", "--lpt", "-3", "--output", "C.DTA"}, "C.DTA", -3},
      {{"setup", "-o", "D.DTA", "--lpt", "2", "--"}, "D.DTA", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    SetupRecord want;
    want.lpt_number = c.lpt;
    const auto bytes = encode_setup_record(want);
    EXPECT_EQ(file_bytes(dir / c.file), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"A.DTA", "B.DTA", "C.DTA", "D.DTA"}));
}

// A negative number is an option's value in either form, and an argument
// where it stands alone, before or after the options.
TEST_F(HriDtaTest, NegativeNumbersAreValuesAndArguments) {
  Result r = run({"constants", "--ccw-stop", "-3.5", "--base", "-1", "--top=-.5", "--per-degree",
                  "-0.25", "--cw-stop", "-360", "--guard", "-2"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = run({"show", "ROTAOPAR.DTA"});
  for (const char* shown :
       {"command_base = -1 ", "command_top = -0.5 ", "command_per_degree = -0.25 ",
        "ccw_stop_direction = -3.5 ", "cw_stop_direction = -360 ", "guard_band = -2 "})
    EXPECT_NE(r.out.find(std::string("\n") + shown), std::string::npos) << shown << r.out;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"encode", "-3.5"}, {"encode", "--", "-3.5"}, {"encode", "-3.5", "--"}}) {
    r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "82 00 00 00 00 E0\n");
  }
  r = run({"encode", "-3.5", "-x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown option -x"), std::string::npos) << r.err;
}

TEST_F(HriDtaTest, UsageErrors) {
  std::vector<std::string> no_guard = kSampleConstants;
  no_guard.resize(no_guard.size() - 2);
  Result r = run(no_guard);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("missing --guard"), std::string::npos) << r.err;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"frobnicate"},
           {"setup", "--lpt"},
           {"setup", "--colour", "3"},
           {"setup", "extra"},
           {"setup", "--lpt", "1", "--lpt", "2"},
           {"show"},
           {"show", "a", "b"},
           {"encode"},
           {"encode", "1", "2"},
           {"decode"},
       }) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    r = run(args);
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_FALSE(r.err.empty()) << line;
  }
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, HelpOnEveryCommand) {
  for (const std::string command : {"", "show", "setup", "constants", "encode", "decode"}) {
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.push_back("--help");
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_EQ(r.out.rfind("Usage: hri-dta " + (command.empty() ? "COMMAND" : command), 0), 0u)
        << r.out;
  }
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, VersionAndHelpEndWithZero) {
  Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("hri-dta ") + kVersion + "\n");
  EXPECT_EQ(r.err, "");
  r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("hri-dta --version"), std::string::npos) << r.out;
  EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace
}  // namespace hri::test
