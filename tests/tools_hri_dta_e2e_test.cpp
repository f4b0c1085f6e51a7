// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta, the built program, on its commands and files: the records written
// and shown, the forms of an option, never overwriting, a failed write, usage
// errors, help, and what show says of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/version.h"
#include "config/records.h"
#include "config/startup.h"
#include "support/fakes.h"
#include "support/hri_dta.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;
using Result = DtaResult;

TEST_F(HriDtaTest, SetupWritesTheRecordAndShowReadsIt) {
  Result r = run({"setup"});
  ASSERT_EQ(r.code, 0) << r.err;
  SetupRecord want;
  want.lpt_number = 1;
  auto bytes = encode_setup_record(want);
  EXPECT_EQ(file_bytes(dir / "ASEMTIED.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"setup", "--lpt", "-1", "-o", "other.dta"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::uint8_t> expected(kSetupRecordSize, 0);
  expected[4] = 0xFF;
  expected[5] = 0xFF;
  EXPECT_EQ(file_bytes(dir / "other.dta"), expected);

  r = run({"show", "other.dta"});  // by its size
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "setup_int_1 = 0\nsetup_int_2 = 0\nlpt_number = -1\nsetup_int_4 = 0\nsetup_int_5 = 0\n"
            "setup_real_1 = 0\nsetup_real_2 = 0\nsetup_byte = 0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "other.dta"}));
}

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

TEST_F(HriDtaTest, ConstantsAreWrittenShownAndLoadedByTheStartUp) {
  Result r = run(kSampleConstants);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no warning for these
  AzimuthConstants c;
  c.command_base = Real(20);
  c.command_top = Real(200);
  c.command_per_degree = Real(0.5L);
  c.ccw_stop_direction = Real(180);
  c.cw_stop_direction = Real(180);
  c.guard_band = Real(4);
  auto bytes = encode_constants_record(c);
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"show", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "leading_integer = 0\ncommand_base = 20\ncommand_top = 200\ncommand_per_degree = 0.5\n"
            "ccw_stop_direction = 180\ncw_stop_direction = 180\nguard_band = 4\n");

  ASSERT_EQ(run({"setup", "--lpt", "2"}).code, 0);
  test::TestConsole t;
  t.keys.key(' ');
  StationConfig cfg;
  EXPECT_EQ(t.run([&] { cfg = configuration_startup(t.con, dir); }), 0);
  EXPECT_EQ(cfg.setup.lpt_number, 2);
  EXPECT_EQ(cfg.constants.command_per_degree.value(), 0.5L);
  EXPECT_EQ(cfg.constants.guard_band.value(), 4.0L);
  EXPECT_TRUE(test::CellsAre(t.screen(), 1, 17,
                             "         Suuntarotaattorin komento  = 0.5000 * D +  20", 11));
}

TEST_F(HriDtaTest, NeverOverwritesWithoutForce) {
  put("ASEMTIED.DTA", "keep me");
  put("ROTAOPAR.DTA", "keep me too");
  Result r = run({"setup", "--lpt", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  r = run(kSampleConstants);
  EXPECT_EQ(r.code, 1);
  const std::string kept(reinterpret_cast<const char*>(file_bytes(dir / "ASEMTIED.DTA").data()), 7);
  EXPECT_EQ(kept, "keep me");
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 11u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));

  r = run(kSampleConstants + std::vector<std::string>{"--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

TEST_F(HriDtaTest, AFailedWriteLosesNothing) {
  put("ROTAOPAR.DTA", "the old constants");
  // Room for 10 bytes only: the 38-byte record can't be written.
  Result r = run(kSampleConstants + std::vector<std::string>{"--force"}, 10);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ROTAOPAR.DTA"), std::string::npos) << r.err;
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 17u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"ROTAOPAR.DTA"});  // no temporary left

  fs::create_directory(dir / "taken");
  put("taken/x", "");
  r = run(kSampleConstants + std::vector<std::string>{"--force", "-o", "taken"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  r = run(kSampleConstants + std::vector<std::string>{"-o", "no/such/dir/ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ROTAOPAR.DTA", "taken"}));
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

TEST_F(HriDtaTest, ShowChoosesTheRecordByNameOrSize) {
  put("odd.bin", std::string(30, '\0'));
  Result r = run({"show", "odd.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--setup or --constants"), std::string::npos) << r.err;
  r = run({"show", "--setup", "odd.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("lpt_number = 0\n"), std::string::npos);
  EXPECT_NE(r.err.find("7 bytes after"), std::string::npos) << r.err;

  put("rotaopar.dta", std::string(37, '\0'));  // named as the constants file, one byte short
  r = run({"show", "rotaopar.dta"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fewer than the 38-byte"), std::string::npos) << r.err;
  EXPECT_EQ(run({"show", "missing.dta"}).code, 1);
  EXPECT_EQ(run({"show", "."}).code, 1);
}

// show reads a write-protected file and says that ROTAKO counts it as
// missing: by the permission bits, and for a user who may not write the
// file whatever its bits (root's file shown by nobody).
TEST_F(HriDtaTest, ShowNotesAFileRotakoCountsAsMissing) {
  struct Case {
    const char* what;
    mode_t mode;
    bool as_nobody;
    bool noted;
  };
  const Case cases[] = {
      {"read-only", 0444, false, true},
      {"writable", 0644, false, false},
      {"another user's", 0644, true, true},
  };
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(run({"setup"}).code, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_nobody && ::geteuid() != 0) continue;  // no other user's file to make
    ASSERT_EQ(::chmod((dir / "ASEMTIED.DTA").c_str(), c.mode), 0);
    const Result r = hri_dta(dir, {"show", "ASEMTIED.DTA"}, 0, c.as_nobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("lpt_number = 1\n"), std::string::npos) << r.out;
    const bool noted = r.err.find("ASEMTIED.DTA is write-protected; ROTAKO counts it as missing") !=
                       std::string::npos;
    EXPECT_EQ(noted, c.noted) << r.err;
  }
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
