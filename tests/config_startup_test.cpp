// ROTAKO's start-up on station files made by the tests: the screens cell by
// cell, and what makes a file count as missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/real48.h"
#include "config/records.h"
#include "config/startup.h"
#include "support/fakes.h"
#include "support/files.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using test::CellsAre;
using test::TestConsole;

using Bytes = std::vector<std::uint8_t>;

Bytes setup_bytes(std::int16_t lpt, long double real_2 = 0) {
  SetupRecord r;
  r.setup_int_1 = 11;
  r.lpt_number = lpt;
  r.setup_int_5 = -5;
  r.setup_real_1 = Real(2.5L);
  r.setup_real_2 = Real(real_2);
  r.setup_byte = 0xC3;
  const auto a = encode_setup_record(r);
  return Bytes(a.begin(), a.end());
}

struct Constants {
  long double base = 20, top = 200, per_degree = 0.5, ccw = 180, cw = 180, guard = 4;
};

Bytes constants_bytes(const Constants& k) {
  AzimuthConstants c;
  c.leading_integer = 3;
  c.command_base = Real(k.base);
  c.command_top = Real(k.top);
  c.command_per_degree = Real(k.per_degree);
  c.ccw_stop_direction = Real(k.ccw);
  c.cw_stop_direction = Real(k.cw);
  c.guard_band = Real(k.guard);
  const auto a = encode_constants_record(c);
  return Bytes(a.begin(), a.end());
}

// A fresh directory for the station files of one test.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Local time of the file times: a fixed zone, summer time in September.
    ::setenv("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4", 1);
    ::tzset();
  }
  // Some tests take rights away from the directory: back for its removal.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  }

  void put(const std::string& name, const Bytes& bytes, mode_t mode = 0644) {
    const fs::path p = dir / name;
    {
      std::ofstream f(p, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
      ASSERT_TRUE(f.good()) << p;
    }
    set_time(name, 1999, 12, 31, 22, 0);  // 1.1.2000 0.00 local time
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
  }
  // Modification time, given in UTC.
  void set_time(const std::string& name, int year, int month, int day, int hour, int minute,
                int second = 0) {
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const timespec times[2] = {{timegm(&utc), 0}, {timegm(&utc), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0) << name;
  }
  void put_both(const Constants& k = {}) {
    put("ASEMTIED.DTA", setup_bytes(1));
    put("ROTAOPAR.DTA", constants_bytes(k));
  }

  // The start-up with one key for the constants screen.
  int run(StationConfig* out = nullptr) {
    t.keys.key(' ');
    return t.run([&] {
      StationConfig c = configuration_startup(t.con, dir);
      if (out) *out = c;
    });
  }

  const Screen& screen() const { return t.screen(); }
  bool row_blank(int row) const { return t.row(row) == std::string(80, ' '); }

  const test::TempDir tmp{"hri-config"};
  const fs::path dir = tmp.path();
  TestConsole t;
};

// ---------------------------------------------------------------- screens

// Every row of the screen as text equals the given rows (others blank).
void expect_rows(const TestConsole& t, const std::map<int, std::string>& rows) {
  for (int r = 1; r <= 25; ++r) {
    std::string want;
    if (auto it = rows.find(r); it != rows.end()) want = it->second;
    want += std::string(80 - decode_utf8(want).size(), ' ');
    EXPECT_EQ(t.row(r), want) << "row " << r;
  }
}

void expect_setup_missing_screen(const TestConsole& t) {
  const Screen& s = t.screen();
  const std::map<int, std::string> rows = {
      {8, "Tiedosto ASEMTIED.DTA puuttuu."},
      {10, "Käytä ohjelmaa  ASEMTIED.COM, jolla tallennataan joukko ohjelman tarvit-"},
      {11, "semia perustietoja kuten  käytetyn rinnakkaisportin numero, kartan väri-"},
      {12, "koodi, vastaanottimen taajuusohjauksen muuttujia, antennin ohjauskynnys"},
      {13, "(kulmapoikkeama, joka aiheuttaa antennien ohjauksen) jne."},
  };
  expect_rows(t, rows);
  EXPECT_TRUE(CellsAre(s, 1, 8, rows.at(8), 12));
  for (int r = 10; r <= 13; ++r) EXPECT_TRUE(CellsAre(s, 1, r, rows.at(r), 14));
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.attr.fg, 14);
  EXPECT_FALSE(s.attr.blink);
}

void expect_constants_missing_screen(const TestConsole& t) {
  const Screen& s = t.screen();
  expect_rows(t, {{12, "         Tiedosto ROTAOPAR.DTA puuttuu tai on virheellinen"},
                  {14, "         Käytä ohjelmaa ROTOPAR.COM/SUUNTA"}});
  EXPECT_TRUE(CellsAre(s, 10, 12, "Tiedosto ROTAOPAR.DTA puuttuu tai on virheellinen", 12));
  EXPECT_TRUE(CellsAre(s, 1, 14, "         Käytä ohjelmaa ROTOPAR.COM/SUUNTA", 14));
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.attr.fg, 14);
  EXPECT_FALSE(s.attr.blink);
}

// The numbers as the constants screen shows them.
struct ShownNumbers {
  std::string date = "1.1.2000  0.0";  // row 8 after "Päivitetty  "
  std::string ccw_int = " 180";        // row 11
  std::string cw = " 180";             // row 12
  std::string guard = " 8.0";          // row 14
  std::string per_degree = "0.5000";   // row 17
  std::string base = " 20";
  std::string ccw = "180";  // row 19
};

void expect_constants_screen(const TestConsole& t, const ShownNumbers& n) {
  const Screen& s = t.screen();
  const std::map<int, std::string> rows = {
      {7, "         AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ROTAOPAR.DTA "},
      {8, "         Päivitetty  " + n.date},
      {10, "         Suuntarotaattorin kääntymisesteiden suunnat:"},
      {11, "         - vastapäivään     " + n.ccw_int + " astetta"},
      {12, "         - myötäpäivään     " + n.cw + " astetta"},
      {14, "         Varoalue kääntymisesteen molemmin puolin " + n.guard + " astetta"},
      {17, "         Suuntarotaattorin komento  = " + n.per_degree + " * D + " + n.base},
      {19, "         D = suunta - " + n.ccw + "   Jos D < 0 niin D = D + 360"},
  };
  expect_rows(t, rows);
  EXPECT_TRUE(CellsAre(s, 10, 7, "AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ROT", 14));
  EXPECT_TRUE(CellsAre(s, 55, 7, "A", 11, 0, true));
  EXPECT_TRUE(CellsAre(s, 56, 7, "OPAR.DTA ", 14));
  EXPECT_TRUE(CellsAre(s, 1, 8, rows.at(8), 11));
  EXPECT_TRUE(CellsAre(s, 10, 10, "Suuntarotaattorin kääntymisesteiden suunnat:", 14));
  for (int r : {11, 12, 14}) EXPECT_TRUE(CellsAre(s, 1, r, rows.at(r), 14));
  EXPECT_TRUE(CellsAre(s, 1, 17, rows.at(17), 11));
  EXPECT_TRUE(CellsAre(s, 1, 19, rows.at(19), 10));
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
}

TEST_F(StartupTest, BothFilesMissingShowOnlyTheSetupScreen) {
  EXPECT_EQ(run(), 0);
  expect_setup_missing_screen(t);
  EXPECT_EQ(t.keys.reads(), 0u);
}

TEST_F(StartupTest, SetupMissingWithConstantsPresent) {
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  expect_setup_missing_screen(t);
}

TEST_F(StartupTest, ConstantsFileMissingOrShort) {
  const Bytes record = constants_bytes({});
  for (const Bytes& content : {Bytes{}, Bytes(record.begin(), record.end() - 1)}) {
    SCOPED_TRACE(content.size());
    TestConsole fresh;
    put("ASEMTIED.DTA", setup_bytes(1));
    put("ROTAOPAR.DTA", content);
    fresh.keys.key(' ');
    EXPECT_EQ(fresh.run([&] { configuration_startup(fresh.con, dir); }), 0);
    expect_constants_missing_screen(fresh);
    EXPECT_EQ(fresh.keys.reads(), 0u);
  }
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
  n.date = "7.9.2021  14.5";
  expect_constants_screen(t, n);
  EXPECT_EQ(c.constants_file_time, (FileTime{2021, 9, 7, 14, 5}));
  EXPECT_EQ(t.keys.remaining(), 0u);  // the key was taken

  EXPECT_EQ(c.setup.lpt_number, 1);
  EXPECT_EQ(c.setup.setup_int_1, 11);
  EXPECT_EQ(c.setup.setup_int_5, -5);
  EXPECT_EQ(c.setup.setup_real_1.value(), 2.5L);
  EXPECT_EQ(c.setup.setup_byte, 0xC3);
  EXPECT_EQ(c.constants.leading_integer, 3);
  EXPECT_EQ(c.constants.command_top.value(), 200.0L);
  EXPECT_EQ(c.constants.guard_band.value(), 4.0L);
}

TEST_F(StartupTest, LongerFilesCountOnlyTheirFirstRecord) {
  Bytes setup = setup_bytes(-1);
  setup.push_back(0x99);
  Bytes constants = constants_bytes({});
  constants.insert(constants.end(), {0xFF, 0xFF, 0xFF});
  put("ASEMTIED.DTA", setup);
  put("ROTAOPAR.DTA", constants);
  StationConfig c;
  EXPECT_EQ(run(&c), 0);
  expect_constants_screen(t, {});
  EXPECT_EQ(c.setup.lpt_number, -1);
  EXPECT_EQ(c.setup.setup_byte, 0xC3);
}

TEST_F(StartupTest, WriteProtectedSetupFileCountsAsMissing) {
  put("ASEMTIED.DTA", setup_bytes(1), 0444);
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  expect_setup_missing_screen(t);
}

TEST_F(StartupTest, SetupRealTwoIsKeptDividedByAThousandAsASixByteReal) {
  put("ASEMTIED.DTA", setup_bytes(1, 1.0L));
  put("ROTAOPAR.DTA", constants_bytes({}));
  StationConfig c;
  EXPECT_EQ(run(&c), 0);
  // 0.001 held in 40 bits: 77 8D 97 6E 12 03.
  EXPECT_EQ(c.setup.setup_real_2_scaled.value(),
            decode_real48(Real48Bytes{0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03}).value());
  EXPECT_NE(c.setup.setup_real_2_scaled.value(), 1.0L / 1000);
}

struct StopCase {
  long double ccw, cw;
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
    EXPECT_EQ(t.con.read_key(), 72);
  }),
            0);
}

TEST_F(StartupTest, LowerCaseNamesFromDosAreFound) {
  put("asemtied.dta", setup_bytes(1));
  put("RotaOpar.Dta", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  expect_constants_screen(t, {});
  EXPECT_EQ(find_station_file(dir, "ROTAOPAR.DTA"), dir / "RotaOpar.Dta");
  // The exact name wins; with none at all, the exact name is given.
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(find_station_file(dir, "ROTAOPAR.DTA"), dir / "ROTAOPAR.DTA");
  EXPECT_EQ(find_station_file(dir, "OTHER.DTA"), dir / "OTHER.DTA");
}

// Two case variants and no exact name: the first in byte order is loaded.
TEST_F(StartupTest, OfTwoCaseVariantsTheFirstInByteOrderIsLoaded) {
  put("asemtied.dta", setup_bytes(7));
  put("AsemTied.dta", setup_bytes(5));
  put("ROTAOPAR.DTA", constants_bytes({}));
  StationConfig c;
  EXPECT_EQ(run(&c), 0);
  EXPECT_EQ(c.setup.lpt_number, 5);
}

TEST_F(StartupTest, ChangedBetweenRunsShowsTheNewContent) {
  put_both();
  EXPECT_EQ(run(), 0);
  expect_constants_screen(t, {});
  Constants cs;
  cs.ccw = 90;
  cs.cw = 270;
  put("ROTAOPAR.DTA", constants_bytes(cs));
  TestConsole again;
  again.keys.key(' ');
  StationConfig c;
  EXPECT_EQ(again.run([&] { c = configuration_startup(again.con, dir); }), 0);
  ShownNumbers n;
  n.ccw_int = "  90";
  n.cw = " 270";
  n.ccw = " 90";
  expect_constants_screen(again, n);
  EXPECT_EQ(c.constants.ccw_stop_direction.value(), 90.0L);
}

// What a station file can be, and whether the start-up uses it.
enum class Kind {
  kRecord,
  kDirectory,
  kDanglingLink,
  kLinkToRecord,
  kUnreadable,
  kNoAccess,
  kReadOnly,
  kEmpty,
  kOneShort,
  kHuge,
  kFifo
};

struct FileCase {
  const char* name;
  Kind kind;
  bool usable;
};

class StationFileCases : public StartupTest, public ::testing::WithParamInterface<FileCase> {
 protected:
  void make(const std::string& name, const Bytes& record, Kind kind) {
    const fs::path p = dir / name;
    switch (kind) {
      case Kind::kRecord:
        put(name, record);
        break;
      case Kind::kDirectory:
        fs::create_directory(p);
        break;
      case Kind::kDanglingLink:
        fs::create_symlink(dir / "gone", p);
        break;
      case Kind::kLinkToRecord:
        put("real-" + name, record);
        fs::create_symlink("real-" + name, p);
        break;
      case Kind::kUnreadable:
        put(name, record, 0200);
        break;
      case Kind::kNoAccess:
        put(name, record, 0000);
        break;
      case Kind::kReadOnly:
        put(name, record, 0444);
        break;
      case Kind::kEmpty:
        put(name, {});
        break;
      case Kind::kOneShort:
        put(name, Bytes(record.begin(), record.end() - 1));
        break;
      case Kind::kHuge: {
        // 8 GiB, sparse: the record, then a hole that would take long to read.
        put(name, record);
        ASSERT_EQ(::truncate(p.c_str(), off_t{8} << 30), 0);
        set_time(name, 1999, 12, 31, 22, 0);
        break;
      }
      case Kind::kFifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
        break;
    }
  }
};

TEST_P(StationFileCases, SetupFile) {
  make("ASEMTIED.DTA", setup_bytes(1), GetParam().kind);
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  if (GetParam().usable)
    expect_constants_screen(t, {});
  else
    expect_setup_missing_screen(t);
}

TEST_P(StationFileCases, ConstantsFile) {
  put("ASEMTIED.DTA", setup_bytes(1));
  make("ROTAOPAR.DTA", constants_bytes({}), GetParam().kind);
  EXPECT_EQ(run(), 0);
  if (GetParam().usable)
    expect_constants_screen(t, {});
  else
    expect_constants_missing_screen(t);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StationFileCases,
                         ::testing::Values(FileCase{"Record", Kind::kRecord, true},
                                           FileCase{"Directory", Kind::kDirectory, false},
                                           FileCase{"DanglingLink", Kind::kDanglingLink, false},
                                           FileCase{"LinkToRecord", Kind::kLinkToRecord, true},
                                           FileCase{"Unreadable", Kind::kUnreadable, false},
                                           FileCase{"NoAccess", Kind::kNoAccess, false},
                                           FileCase{"ReadOnly", Kind::kReadOnly, false},
                                           FileCase{"Empty", Kind::kEmpty, false},
                                           FileCase{"OneShort", Kind::kOneShort, false},
                                           FileCase{"Huge", Kind::kHuge, true},
                                           FileCase{"Fifo", Kind::kFifo, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StationFileClose, AFailedCloseRaisesTheSystemErrorNumber) {
  try {
    close_station_file(-1);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, EBADF);
  }
}

}  // namespace
}  // namespace hri
