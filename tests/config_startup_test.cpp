// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's start-up on station files made by the tests: the screens cell by
// cell, and the numbers the constants screen shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/startup.h"
#include "console/screen.h"
#include "support/fakes.h"
#include "support/startup.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;

// With neither file there, the setup file's screen is the one shown, and the start-up returns 0
// without reading a key.
TEST_F(StartupTest, BothFilesMissingShowOnlyTheSetupScreen) {
  EXPECT_EQ(run(), 0);
  expect_setup_missing_screen(t);
  EXPECT_EQ(t.keys.reads(), 0u);
}

// A constants file in place changes nothing: the missing setup file alone leads to the same screen
// as when both are gone.
TEST_F(StartupTest, SetupMissingWithConstantsPresent) {
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  expect_setup_missing_screen(t);
}

TEST_F(StartupTest, ConstantsFileMissingOrShort) {
  const Bytes record = constants_bytes({});
  // An empty file and one a single byte short of the record both count as missing.
  for (const Bytes& content : {Bytes{}, Bytes(record.begin(), record.end() - 1)}) {
    SCOPED_TRACE(content.size());
    TestConsole fresh;
    put("ASEMTIED.DTA", setup_bytes(1));
    put("ROTAOPAR.DTA", content);
    // A key lies ready, so the zero reads checked below mean that the start-up left it alone.
    fresh.keys.key(' ');
    EXPECT_EQ(fresh.run([&] { configuration_startup(fresh.con, dir); }), 0);
    expect_constants_missing_screen(fresh);
    EXPECT_EQ(fresh.keys.reads(), 0u);
  }
  // The loop's last pass left the short file behind. Removing it makes the third case, no
  // constants file at all, while the setup file stays.
  fs::remove(dir / "ROTAOPAR.DTA");
  EXPECT_EQ(run(), 0);
  expect_constants_missing_screen(t);
}

TEST_F(StartupTest, ConstantsScreenOfTheSampleFilesAndTheirDate) {
  put_both();
  // 7 September 2021 14:05:59 local time (summer time, UTC+3).
  set_time("ROTAOPAR.DTA", 2021, 9, 7, 11, 5, 59);

  StationConfig c;
  EXPECT_EQ(run(&c), 0);
  ShownNumbers n;
  // The minute has no leading zero and the seconds are dropped, not rounded: 14:05:59 is shown as
  // 14.5.
  n.date = "7.9.2021  14.5";
  expect_constants_screen(t, n);
  EXPECT_EQ(c.constants_file_time, (FileTime{2021, 9, 7, 14, 5}));
  EXPECT_EQ(t.keys.remaining(), 0u);  // the key was taken

  // The values differ from one another and one is negative, so a field read from the wrong place
  // or a lost sign would show here.
  EXPECT_EQ(c.setup.lpt_number, 1);
  EXPECT_EQ(c.setup.setup_int_1, 11);
  EXPECT_EQ(c.setup.setup_int_5, -5);
  EXPECT_EQ(c.setup.setup_real_1.value(), 2.5L);
  EXPECT_EQ(c.setup.setup_byte, 0xC3);
  EXPECT_EQ(c.constants.leading_integer, 3);
  EXPECT_EQ(c.constants.command_top.value(), 200.0L);
  EXPECT_EQ(c.constants.guard_band.value(), 4.0L);
}

TEST_F(StartupTest, SetupRealTwoIsKeptDividedByAThousandAsASixByteReal) {
  put("ASEMTIED.DTA", setup_bytes(1, 1.0L));
  put("ROTAOPAR.DTA", constants_bytes({}));
  StationConfig c;
  EXPECT_EQ(run(&c), 0);
  // 0.001 held in 40 bits: 77 8D 97 6E 12 03.
  EXPECT_EQ(c.setup_real_2_scaled.value(),
            decode_real48(Real48Bytes{0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03}).value());
  // The long double quotient has more digits than 40 bits can hold, so equality would mean that
  // the value was not narrowed to six bytes.
  EXPECT_NE(c.setup_real_2_scaled.value(), 1.0L / 1000);
}

struct StopCase {
  long double ccw, cw;
  // Rows 11 and 19 both show ccw but round it differently. Row 11 fits adding 0.5 and cutting off
  // the fraction: -3.7 becomes -3.2, then -3. Row 19 goes to the nearest whole number, -4, and
  // keeps the sign of -0.3 as -0. Row 12 rounds cw to the nearest too.
  const char *row11, *row12, *row19;
};

TEST_F(StartupTest, StopDirectionsAsTheRowsRoundThem) {
  const StopCase cases[] = {
      {-3.7L, -3.7L, "  -3", "  -4", " -4"},   {-0.3L, 0, "   0", "   0", " -0"},
      {179.5L, 179.5L, " 180", " 180", "180"}, {-0.7L, 0.4L, "   0", "   0", " -1"},
      {359.4L, 1000, " 359", "1000", "359"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<double>(k.ccw));
    Constants cs;
    cs.ccw = k.ccw;
    cs.cw = k.cw;
    put_both(cs);
    TestConsole fresh;
    fresh.keys.key(' ');
    EXPECT_EQ(fresh.run([&] { configuration_startup(fresh.con, dir); }), 0);
    ShownNumbers n;
    n.ccw_int = k.row11;
    n.cw = k.row12;
    n.ccw = k.row19;
    expect_constants_screen(fresh, n);
  }
}

TEST_F(StartupTest, GuardBandInDegreesAndWidenedFormula) {
  Constants cs;
  cs.per_degree = 0.7083L;
  cs.guard = 5;
  cs.base = 12;
  put_both(cs);
  EXPECT_EQ(run(), 0);
  ShownNumbers n;
  // 5 / 0.7083 is about 7.059, shown with one decimal in four columns.
  n.guard = " 7.1";
  n.per_degree = "0.7083";
  n.base = " 12";
  expect_constants_screen(t, n);
}

TEST_F(StartupTest, PerDegreeZeroStopsAfterTheGuardBandLabel) {
  struct Case {
    long double guard;
    int code;
  };
  // Dividing the guard band by a zero per-degree value fails in two ways: 5 / 0 ends with 200, 0 /
  // 0 with 207.
  for (const Case& k : {Case{5, 200}, Case{0, 207}}) {
    SCOPED_TRACE(k.code);
    Constants cs;
    cs.per_degree = 0;
    cs.guard = k.guard;
    put_both(cs);
    TestConsole fresh;
    fresh.keys.key(' ');
    EXPECT_EQ(fresh.run([&] { configuration_startup(fresh.con, dir); }), k.code);
    const Screen& s = fresh.screen();
    EXPECT_TRUE(CellsAre(s, 10, 7, "AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ROT", 14));
    EXPECT_TRUE(CellsAre(s, 1, 11, "         - vastapäivään      180 astetta", 14));
    EXPECT_TRUE(CellsAre(s, 1, 12, "         - myötäpäivään      180 astetta", 14));
    const std::string label = "         Varoalue kääntymisesteen molemmin puolin ";
    EXPECT_TRUE(CellsAre(s, 1, 14, label, 14));
    // The error report follows the label; nothing of the later rows.
    const std::u32string row14 = decode_utf8(fresh.row(14));
    // The row is indexed by character, not by byte, because each ä in the label takes two bytes in
    // UTF-8 but one cell on the screen.
    EXPECT_EQ(encode_utf8(row14[decode_utf8(label).size()]), "R") << fresh.row(14);
    EXPECT_NE(fresh.row(14).find("Runtime error " + std::to_string(k.code)), std::string::npos)
        << fresh.row(14);
    EXPECT_EQ(fresh.row(17), std::string(80, ' '));
    EXPECT_EQ(fresh.row(19), std::string(80, ' '));
    EXPECT_EQ(fresh.keys.reads(), 0u);
  }
}

TEST_F(StartupTest, TheKeyIsTakenButAScanCodeIsLeft) {
  put_both();
  t.keys.scan(72);
  EXPECT_EQ(t.run([&] {
    configuration_startup(t.con, dir);
    // A scan code arrives as two reads, 0 and then the code. The start-up's key wait takes the 0,
    // so 72 is still there for the next read.
    EXPECT_EQ(t.con.read_key(), 72);
  }),
            0);
}

}  // namespace
}  // namespace hri::test
