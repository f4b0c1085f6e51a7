// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta constants --point: the same fit as hri-calibrate's, from the
// command line; the residuals printed, the warnings on stderr, the file
// written as the fit says, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/records.h"
#include "support/hri_dta.h"

namespace hri::test {
namespace {

// Reads the record back from the file. A short file fails the test and gives default constants, so
// the decoder is not handed fewer bytes than a record. The check is an EXPECT because ASSERT can't
// be used in a function that returns a value.
AzimuthConstants constants_in(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = file_bytes(file);
  EXPECT_EQ(bytes.size(), kConstantsRecordSize);
  return bytes.size() < kConstantsRecordSize ? AzimuthConstants{}
                                             : decode_constants_record(bytes.data());
}

// D is the bearing counted clockwise from the counter-clockwise stop: 74 degrees gives 74 - 180 +
// 360 = 254. The first and last points share the bearing of both stops, yet must come out as D 0
// and D 360.
TEST_F(HriDtaTest, PointsAreFittedWithTheirResidualsPrinted) {
  // The made-up rotor of the fit's tests: 20 at south, 0.6 per degree,
  // round to south again; the third point read four degrees off.
  const DtaResult r =
      run({"constants", "--point", "20=180", "--point=65=255", "--point", "170=74", "--point",
           "236=180", "--ccw-stop", "180", "--cw-stop", "180", "--guard", "4", "-o", "K.DTA"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Searching back from position 0 can match only at the start, so the table must open the output.
  // A residual is D less what the line gives: for point 3, 254 - (170 - 19.8169) / 0.59758 = 254 -
  // 251.32 = +2.68.
  EXPECT_EQ(r.out.rfind("point  control  bearing        D  residual\n"
                        "    1       20    180.0      0.0     -0.31\n"
                        "    2       65    255.0     75.0     -0.61\n"
                        "    3      170     74.0    254.0     +2.68\n"
                        "    4      236    180.0    360.0     -1.76\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Wrote K.DTA\n"), std::string::npos) << r.out;
  // The whole of stderr is compared, so point 4, 1.76 degrees off, must bring no warning of its
  // own.
  EXPECT_EQ(r.err,
            "hri-dta: warning: point 3 (control number 170 at 74.0 degrees) is 2.7 degrees off "
            "the line: read the indicator again or remove it\n");
  const AzimuthConstants k = constants_in(dir / "K.DTA");
  EXPECT_NEAR(k.command_per_degree.value(), 0.597580, 1e-6);
  EXPECT_NEAR(k.command_base.value(), 19.8169, 1e-4);
  // The top is the fitted line at D = 360, 19.8169 + 360 * 0.59758, about 234.95, and not the 236
  // observed there.
  EXPECT_NEAR(k.command_top.value(), 234.9456, 1e-4);
  // The guard is given in control numbers, not degrees, and reaches the record unchanged.
  EXPECT_EQ(k.guard_band, Real(4));
  EXPECT_EQ(k.ccw_stop_direction, Real(180));
  EXPECT_EQ(k.cw_stop_direction, Real(180));
}

TEST_F(HriDtaTest, PointsThatGiveNoConstantsOrClashWithTheNumbersAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The fit itself takes a control number of 300 with just a warning, as its RangeBeyond255 case
  // shows; the command line is stricter.
  const std::vector<Case> cases = {
      {{"--point", "20=90", "--point", "40=90", "--ccw-stop", "0", "--cw-stop", "350"},
       "the points give no constants: all points are at one bearing"},
      {{"--point", "20=0", "--ccw-stop", "0", "--cw-stop", "350"}, "at least two points"},
      {{"--point", "20=0", "--point", "200=180", "--base", "20", "--ccw-stop", "0", "--cw-stop",
        "350"},
       "--point fits --base: give --point or --base, not both"},
      {{"--point", "20=0", "--point", "200=180", "--ccw-stop", "0"}, "missing --cw-stop"},
      {{"--point", "300=0", "--point", "200=180", "--ccw-stop", "0", "--cw-stop", "350"},
       "the control number 300 is outside 0..255"},
      {{"--point", "20:0", "--point", "200=180", "--ccw-stop", "0", "--cw-stop", "350"},
       "'20:0' is not N=BEARING"},
      {{"--point", "20=0", "--point", "200=180", "--ccw-stop", "0", "--cw-stop", "350",
        "ROTAOPAR.DTA"},
       "--point writes a new file: give -o FILE, not FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const DtaResult r = run(std::vector<std::string>{"constants"} + c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The cases share one directory, so a file left by one would fail those after it too.
    EXPECT_TRUE(names_in(dir).empty());
  }
}

}  // namespace
}  // namespace hri::test
