// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's start-up on station files made by the tests: what makes a file
// count as missing, which of its names is found, and what of it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/run_error.h"
#include "config/startup.h"
#include "config/station_file.h"
#include "support/startup.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;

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
  // setup_byte is the last byte of the 23-byte record, so $C3 here shows that the $99 after it was
  // not read in its place.
  EXPECT_EQ(c.setup.setup_byte, 0xC3);
}

TEST_F(StartupTest, WriteProtectedSetupFileCountsAsMissing) {
  put("ASEMTIED.DTA", setup_bytes(1), 0444);
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  expect_setup_missing_screen(t);
}

TEST_F(StartupTest, LowerCaseNamesFromDosAreFound) {
  put("asemtied.dta", setup_bytes(1));
  put("RotaOpar.Dta", constants_bytes({}));
  EXPECT_EQ(run(), 0);
  expect_constants_screen(t, {});
  // The search gives back the name as it stands on disk, not the one asked for.
  EXPECT_EQ(find_station_file(dir, "ROTAOPAR.DTA"), dir / "RotaOpar.Dta");
  // The exact name wins; with none at all, the exact name is given.
  put("ROTAOPAR.DTA", constants_bytes({}));
  EXPECT_EQ(find_station_file(dir, "ROTAOPAR.DTA"), dir / "ROTAOPAR.DTA");
  EXPECT_EQ(find_station_file(dir, "OTHER.DTA"), dir / "OTHER.DTA");
}

// Two case variants and no exact name: the first in byte order is loaded.
TEST_F(StartupTest, OfTwoCaseVariantsTheFirstInByteOrderIsLoaded) {
  put("asemtied.dta", setup_bytes(7));
  // A sorts before a, $41 against $61, so the file with 5 wins although the other was written
  // first.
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
  // The second run gets a fresh console, so nothing shown by the first run can satisfy the check
  // below.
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

// A file dated after January 2038 is read, and its date shown, on a 32-bit
// system too.
TEST_F(StartupTest, AFileDatedAfter2038IsReadAndItsDateShown) {
  put_both();
  set_time("ROTAOPAR.DTA", 2040, 6, 1, 9, 30, 0);  // 12.30 local time (summer time, UTC+3)
  StationConfig c;
  EXPECT_EQ(run(&c), 0);
  ShownNumbers n;
  n.date = "1.6.2040  12.30";
  expect_constants_screen(t, n);
  EXPECT_EQ(c.constants_file_time, (FileTime{2040, 6, 1, 12, 30}));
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
        // Made and measured with the 64-bit calls whatever off_t is, so that
        // a build without large files can't make it smaller unnoticed.
        put(name, record);
        ASSERT_EQ(::truncate64(p.c_str(), off64_t{8} << 30), 0);
        struct stat64 made {};
        ASSERT_EQ(::stat64(p.c_str(), &made), 0);
        ASSERT_EQ(made.st_size, off64_t{8} << 30);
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
  // The setup file must be good, or the setup missing screen would come up in place of the one
  // tested here.
  put("ASEMTIED.DTA", setup_bytes(1));
  make("ROTAOPAR.DTA", constants_bytes({}), GetParam().kind);
  EXPECT_EQ(run(), 0);
  if (GetParam().usable)
    expect_constants_screen(t, {});
  else
    expect_constants_missing_screen(t);
}

// The list feeds both tests, so usable has to hold for either file: the constants file too is
// refused when it is read-only.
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
    // Closing descriptor -1 fails with EBADF, and the error carries that system number as its
    // code, not a fixed one for station files.
    close_station_file(-1);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, EBADF);
  }
}

}  // namespace
}  // namespace hri::test
