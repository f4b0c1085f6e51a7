// SPDX-License-Identifier: GPL-2.0-or-later
// The words of each station-file failure, from config/station_failures.h:
// the start-up hint, hri-rotctld's log line and hri-dta's error.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <variant>

#include "config/records.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "support/files.h"

namespace hri {
namespace {

namespace fs = std::filesystem;

// The line left for stderr: which file, where, why, and the command.
TEST(StationFileWords, TheHintNamesTheFileTheDirectoryTheReasonAndTheCommand) {
  using P = StationFileProblem;
  struct Case {
    P problem;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {P::kMissing, "ASEMTIED.DTA",
       "ASEMTIED.DTA in /st: missing; make it with: hri-dta setup --lpt 1 -o ASEMTIED.DTA"},
      {P::kTooShort, "asemtied.dta",
       "asemtied.dta in /st: shorter than 23 bytes (it has 5); make it again with: hri-dta setup "
       "--lpt 1 -o asemtied.dta --force"},
      {P::kWriteProtected, "ASEMTIED.DTA",
       "ASEMTIED.DTA in /st: write-protected; ROTAKO uses only a file it may write; allow writing "
       "with: chmod u+w ASEMTIED.DTA, or make it again with: hri-dta setup --lpt 1 -o "
       "ASEMTIED.DTA --force"},
      {P::kNotRegularFile, "ASEMTIED.DTA",
       "ASEMTIED.DTA in /st: not a regular file; remove it and make the file with: hri-dta setup "
       "--lpt 1 -o ASEMTIED.DTA"},
      {P::kUnreadable, "ASEMTIED.DTA",
       "ASEMTIED.DTA in /st: unreadable (Permission denied); allow reading with: chmod u+r "
       "ASEMTIED.DTA, or make it again with: hri-dta setup --lpt 1 -o ASEMTIED.DTA --force"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StationFileFailure f;
    f.problem = c.problem;
    f.path = fs::path("/st/./") / c.name;
    f.size = 5;
    f.record_size = 23;
    f.error_number = c.problem == P::kUnreadable ? EACCES : 0;
    EXPECT_EQ(station_file_hint("/st/./", f, kSetupFile), c.line);
  }
}

// A name that is there but leads nowhere (a dangling link, a loop of links)
// counts as missing; hri-dta writes over it only with --force, so the
// command in the hint carries it.
TEST(StationFileWords, TheHintForALinkLeadingNowhereReplacesIt) {
  const test::TempDir tmp{"hri-station-failures"};
  const fs::path dir = tmp.path();
  fs::create_symlink("gone", dir / "ASEMTIED.DTA");
  fs::create_symlink("ROTAOPAR.DTA", dir / "ROTAOPAR.DTA");
  struct Case {
    const char* name;
    const StationFileKind& kind;
    const char* line;
  };
  const Case cases[] = {
      {"ASEMTIED.DTA", kSetupFile,
       "missing; make it with: hri-dta setup --lpt 1 -o ASEMTIED.DTA --force"},
      {"ROTAOPAR.DTA", kConstantsFile,
       "missing (Too many levels of symbolic links); make it with: hri-dta constants --base B "
       "--top T --per-degree K --ccw-stop A --cw-stop C --guard G -o ROTAOPAR.DTA --force"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = read_station_file(dir, c.name, c.kind.record_size);
    ASSERT_TRUE(std::holds_alternative<StationFileFailure>(got));
    const auto& f = std::get<StationFileFailure>(got);
    EXPECT_EQ(f.problem, StationFileProblem::kMissing);
    EXPECT_EQ(station_file_hint(dir, f, c.kind),
              std::string(c.name) + " in " + dir.string() + ": " + c.line);
  }
}

// hri-rotctld's log line and hri-dta show's error for each reason, from the
// same failure: the daemon names the maker of the file, hri-dta the file it
// was given.
TEST(StationFileWords, TheDaemonsAndHriDtasLines) {
  using P = StationFileProblem;
  struct Case {
    P problem;
    int error_number;
    const char* daemon;
    const char* shown;
  };
  const Case cases[] = {
      {P::kMissing, ENOENT,
       "ROTAOPAR.DTA not found in /st: the azimuth constants file is written by "
       "ROTOPAR.COM/SUUNTA (or hri-dta constants)",
       "can't open R.DTA: No such file or directory"},
      {P::kUnreadable, EACCES, "cannot open /st/ROTAOPAR.DTA: Permission denied",
       "can't open R.DTA: Permission denied"},
      {P::kTooShort, 0,
       "/st/ROTAOPAR.DTA is 5 bytes long, shorter than its 38-byte record: write it again with "
       "ROTOPAR.COM/SUUNTA (or hri-dta constants)",
       "R.DTA has 5 bytes, fewer than the 38-byte constants record (ROTAKO counts it as missing)"},
      {P::kNotRegularFile, 0,
       "/st/ROTAOPAR.DTA: not a regular file; write it again with ROTOPAR.COM/SUUNTA (or hri-dta "
       "constants)",
       "R.DTA is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daemon);
    StationFileFailure f;
    f.problem = c.problem;
    f.path = "/st/ROTAOPAR.DTA";
    f.error_number = c.error_number;
    f.size = 5;
    f.record_size = kConstantsFile.record_size;
    EXPECT_EQ(station_file_error("/st", f, kConstantsFile), c.daemon);
    EXPECT_EQ(shown_file_error("R.DTA", f, kConstantsFile.record), c.shown);
  }
  EXPECT_EQ(write_protected_note("A.DTA"), "A.DTA is write-protected; ROTAKO counts it as missing");
}

}  // namespace
}  // namespace hri
