// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta changing a station file in place, the built program: only the
// fields given change, the warnings are those of the constants as changed,
// and a change refused or failed leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/real48.h"
#include "config/records.h"
#include "support/hri_dta.h"

namespace hri::test {
namespace {

using Result = DtaResult;

// An existing file named without -o has the fields given changed in place;
// every other byte stays as it was (a field ROTAKO does not use, a real no
// encoder would write, bytes after the record), and so do its permission
// bits.
class HriDtaChange : public HriDtaTest {
 protected:
  void SetUp() override {
    AzimuthConstants c;
    c.command_base = Real(20);
    c.command_top = Real(200);
    c.command_per_degree = Real(0.5L);
    c.ccw_stop_direction = Real(180);
    c.cw_stop_direction = Real(180);
    c.guard_band = Real(4);
    const auto record = encode_constants_record(c);
    constants_.assign(record.begin(), record.end());
    constants_[0] = 7;   // leading_integer
    constants_[26] = 0;  // cw_stop_direction: 0 by its exponent,
    std::fill(constants_.begin() + 27, constants_.begin() + 32, 0xFF);  // the rest kept
    constants_ += "XY";                                                 // after the record
    put("ROTAOPAR.DTA", constants_);
    SetupRecord r;
    r.setup_int_1 = 11;
    r.lpt_number = 1;
    r.setup_byte = 0x5A;
    const auto setup = encode_setup_record(r);
    setup_.assign(setup.begin(), setup.end());
    put("ASEMTIED.DTA", setup_);
    ASSERT_EQ(::chmod((dir / "ROTAOPAR.DTA").c_str(), 0640), 0);
  }
  std::string bytes_of(const char* name) {
    const auto b = file_bytes(dir / name);
    return std::string(b.begin(), b.end());
  }
  // The bytes of v as a 6-byte real.
  static std::string real_bytes(long double v) {
    const auto b = encode_real48(Real(v));
    return std::string(b.begin(), b.end());
  }
  std::string constants_, setup_;
};

TEST_F(HriDtaChange, ChangesOnlyTheFieldsGiven) {
  Result r = run({"constants", "--guard", "6", "ROTAOPAR.DTA", "--base=-1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Changed ROTAOPAR.DTA: command_base = -1, guard_band = 6\n");
  EXPECT_EQ(r.err, "");
  std::string want = constants_;
  want.replace(2, 6, real_bytes(-1));
  want.replace(32, 6, real_bytes(6));
  EXPECT_EQ(bytes_of("ROTAOPAR.DTA"), want);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "ROTAOPAR.DTA").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  r = run({"setup", "ASEMTIED.DTA", "--lpt", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Changed ASEMTIED.DTA: lpt_number = 2\n");
  want = setup_;
  want[4] = 2;
  EXPECT_EQ(bytes_of("ASEMTIED.DTA"), want);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

// The warnings are those of the constants as changed.
TEST_F(HriDtaChange, WarnsAboutTheConstantsAsChanged) {
  Result r = run({"constants", "--top", "300", "--per-degree", "1", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the constants can give control numbers"), std::string::npos)
      << r.err;
  r = run({"constants", "--top", "200", "--per-degree", "0.5", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run({"constants", "--per-degree", "0", "ROTAOPAR.DTA"});
  EXPECT_NE(r.err.find("--per-degree is 0"), std::string::npos) << r.err;
}

// A change that can't be made leaves the file as it was, and no other.
TEST_F(HriDtaChange, ARefusedOrFailedChangeLeavesTheFile) {
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"constants", "ROTAOPAR.DTA"}, 2, "give the fields to change"},
      {{"constants", "--guard", "1", "-o", "x", "ROTAOPAR.DTA"}, 2, "not both"},
      {{"constants", "--guard", "1", "--force", "ROTAOPAR.DTA"}, 2, "not both"},
      {{"constants", "--guard", "x", "ROTAOPAR.DTA"}, 2, "--guard"},
      {{"constants", "--guard", "1", "ROTAOPAR.DTA", "extra"}, 2, "unexpected argument 'extra'"},
      {{"constants", "--guard", "1", "NEW.DTA"}, 1, "-o FILE"},
      {{"setup", "--lpt", "2", "ROTAOPAR.DTA"}, 1, "holds a constants record"},
      {{"constants", "--guard", "1", "ASEMTIED.DTA"}, 1, "fewer than the 38-byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Room for 10 bytes only: the file can't be written whole.
  const Result r = run({"constants", "--guard", "1", "ROTAOPAR.DTA"}, 10);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(bytes_of("ROTAOPAR.DTA"), constants_);
  EXPECT_EQ(bytes_of("ASEMTIED.DTA"), setup_);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

}  // namespace
}  // namespace hri::test
