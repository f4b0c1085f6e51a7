// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta show, the built program, on what a file holds: the record chosen
// by its name (in any letter case) or by its size, what is short or left
// over noted, and a file ROTAKO counts as missing noted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/hri_dta.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;
using Result = DtaResult;

TEST_F(HriDtaTest, ShowChoosesTheRecordByNameOrSize) {
  put("odd.bin", std::string(30, '\0'));
  Result r = run({"show", "odd.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--setup or --constants"), std::string::npos) << r.err;
  r = run({"show", "--setup", "odd.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("lpt_number = 0 "), std::string::npos);
  EXPECT_NE(r.err.find("7 bytes after"), std::string::npos) << r.err;

  put("rotaopar.dta", std::string(37, '\0'));  // named as the constants file, one byte short
  r = run({"show", "rotaopar.dta"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fewer than the 38-byte"), std::string::npos) << r.err;
  EXPECT_EQ(run({"show", "missing.dta"}).code, 1);
  EXPECT_EQ(run({"show", "."}).code, 1);
}

// The record is chosen by a name in any letter case (files copied from DOS
// are often lower case) before the size; a single byte after the record is
// noted as any number of them is.
TEST_F(HriDtaTest, ShowTakesALowerCaseNameAndNotesOneTrailingByte) {
  const struct {
    const char* name;
    std::size_t size;
    const char* shown;  // a line that shows which record was read
    const char* note;
  } cases[] = {
      {"asemtied.dta", 38, "lpt_number = 0 ", "15 bytes after the 23-byte record"},
      {"RotaoPar.Dta", 23, nullptr, "fewer than the 38-byte constants record"},
      {"rotaopar.dta", 39, "guard_band = 0 ", "has 1 byte after the 38-byte record"},
      {"ASEMTIED.DTA", 24, "setup_byte = 0 ", "has 1 byte after the 23-byte record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, std::string(c.size, '\0'));
    const Result r = run({"show", c.name});
    if (c.shown != nullptr) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.code, 1);
    }
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    fs::remove(dir / c.name);
  }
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
    EXPECT_NE(r.out.find("lpt_number = 1 "), std::string::npos) << r.out;
    const bool noted = r.err.find("ASEMTIED.DTA is write-protected; ROTAKO counts it as missing") !=
                       std::string::npos;
    EXPECT_EQ(noted, c.noted) << r.err;
  }
}

}  // namespace
}  // namespace hri::test
