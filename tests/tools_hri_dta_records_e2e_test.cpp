// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta, the built program, writing the station records: the setup and
// the constants written byte for byte, shown, and loaded by the start-up;
// never overwriting without --force; a failed write that loses nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/records.h"
#include "config/startup.h"
#include "support/fakes.h"
#include "support/hri_dta.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;
using Result = DtaResult;

// Runs hri-dta through the fixture's run() and checks its exit code, its two output streams and
// the files left in dir. Expected bytes come from the same encode functions the programs use, or
// are spelled out by hand, so the writer is held to the record layout from both sides. Steps
// within a test build on one another: a file written by one command is what a later show, refusal
// or start-up finds. names_in() closes most of these checks, since a stray temporary file would
// show up there.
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
  // Five 2-byte integers, two 6-byte reals and a byte make 23 bytes. lpt_number is the third
  // integer, so it lies at offset 4, and -1 is FF FF there.
  std::vector<std::uint8_t> expected(kSetupRecordSize, 0);
  expected[4] = 0xFF;
  expected[5] = 0xFF;
  EXPECT_EQ(file_bytes(dir / "other.dta"), expected);

  r = run({"show", "other.dta"});  // by its size
  EXPECT_EQ(r.code, 0) << r.err;
  // The text is compared whole, padding included, so changing a column width or a remark in show's
  // output breaks this test.
  constexpr const char* kUnused = "# not used by these programs\n";
  EXPECT_EQ(r.out, std::string("setup_int_1 = 0                ") + kUnused +
                       "setup_int_2 = 0                " + kUnused +
                       "lpt_number = -1                # the parallel port: 1 is LPT1, any other "
                       "number LPT2\n"
                       "setup_int_4 = 0                " +
                       kUnused + "setup_int_5 = 0                " + kUnused +
                       "setup_real_1 = 0               " + kUnused +
                       "setup_real_2 = 0               " + kUnused +
                       "setup_byte = 0                 " + kUnused);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "other.dta"}));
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
  // The fields not set above keep their defaults, so leading_integer is checked as well.
  auto bytes = encode_constants_record(c);
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"show", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "leading_integer = 0            # not used by these programs\n"
            "command_base = 20              # control number at the counter-clockwise stop\n"
            "command_top = 200              # upper limit of the control number\n"
            "command_per_degree = 0.5       # control-number units per degree\n"
            "ccw_stop_direction = 180       # direction of the counter-clockwise stop\n"
            "cw_stop_direction = 180        # direction of the clockwise stop\n"
            "guard_band = 4                 # margin beside each stop, in control-number units\n");

  ASSERT_EQ(run({"setup", "--lpt", "2"}).code, 0);
  test::TestConsole t;
  // The key is queued before the start-up runs, because t.run() returns only when the start-up has
  // ended.
  t.keys.key(' ');
  StationConfig cfg;
  EXPECT_EQ(t.run([&] { cfg = configuration_startup(t.con, dir); }), 0);
  EXPECT_EQ(cfg.setup.lpt_number, 2);
  // 0.5 and 4 are exact in binary, so comparing with == is sound after the trip through the 6-byte
  // form.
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
  // The vector returned by file_bytes() lives until the end of this full expression, long enough
  // for the string to copy its 7 bytes.
  const std::string kept(reinterpret_cast<const char*>(file_bytes(dir / "ASEMTIED.DTA").data()), 7);
  EXPECT_EQ(kept, "keep me");
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 11u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));

  r = run(kSampleConstants + std::vector<std::string>{"--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The size alone tells old from new: 11 bytes of text against a 38-byte record.
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

TEST_F(HriDtaTest, AFailedWriteLosesNothing) {
  put("ROTAOPAR.DTA", "the old constants");
  // Room for 10 bytes only: the 38-byte record can't be written.
  Result r = run(kSampleConstants + std::vector<std::string>{"--force"}, 10);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ROTAOPAR.DTA"), std::string::npos) << r.err;
  // 17 is the length of "the old constants"; a file truncated before the failed write would hold
  // at most 10 bytes.
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 17u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"ROTAOPAR.DTA"});  // no temporary left

  fs::create_directory(dir / "taken");
  put("taken/x", "");
  // --force is given, so the refusal can't come from the rule against overwriting.
  r = run(kSampleConstants + std::vector<std::string>{"--force", "-o", "taken"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  r = run(kSampleConstants + std::vector<std::string>{"-o", "no/such/dir/ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 1);
  // The absent directories were not created on the way to the failure.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ROTAOPAR.DTA", "taken"}));
}

}  // namespace
}  // namespace hri::test
