// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO, the real program in a pseudo-terminal, on station files that can't
// be used: the screen as always, exit code 0, and once the terminal is back
// one line on stderr naming the file, its directory, why, and the hri-dta
// command that makes a good one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/pty.h"

namespace hri {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Spoils one station file at a time and checks how the real program reports it. For each case the
// test writes a good pair of files into a new directory, lets spoil() damage one, and starts
// rotako there through a shell that sends stderr to a file. It waits for the message on the screen
// and for the program to end without a key being sent, and then compares the stderr file with the
// expected line. The hint differs with the kind of damage, while the screen text depends on the
// file alone.
enum class Spoil { kMissing, kShort, kWriteProtected, kDirectory, kUnreadable };

struct HintCase {
  const char* what;
  const char* file;  // the station file spoiled; the other is good
  Spoil spoil;
  const char* screen_text;
  const char* hint;  // after "rotako: NAME in DIR: "
};

const char* const kSetupScreen = "Tiedosto ASEMTIED.DTA puuttuu.";
const char* const kConstantsScreen = "Tiedosto ROTAOPAR.DTA puuttuu tai on virheellinen";

void spoil(const fs::path& file, Spoil how) {
  switch (how) {
    case Spoil::kMissing:
      fs::remove(file);
      break;
    case Spoil::kShort:
      // 5 bytes are too few for either record, 23 or 38 bytes long, and the hint repeats the
      // number.
      fs::resize_file(file, 5);
      break;
    case Spoil::kWriteProtected:
      // The file stays readable, so it is the lack of write permission that counts. Permission
      // bits don't hold back root, so this case and kUnreadable need an ordinary user.
      fs::permissions(file, fs::perms(0444));
      break;
    case Spoil::kDirectory:
      // The name must be free before a directory can take it.
      fs::remove(file);
      fs::create_directory(file);
      break;
    case Spoil::kUnreadable:
      fs::permissions(file, fs::perms(0200));
      break;
  }
}

TEST(StationFileHint, OneLineOnStderrPerReason) {
  // The hri-dta command carries --force where the old file would be written over, and not where
  // the name is free or is to be freed first.
  const HintCase cases[] = {
      {"setup missing", "ASEMTIED.DTA", Spoil::kMissing, kSetupScreen,
       "missing; make it with: hri-dta setup --lpt 1 -o ASEMTIED.DTA"},
      {"setup short", "ASEMTIED.DTA", Spoil::kShort, kSetupScreen,
       "shorter than 23 bytes (it has 5); make it again with: hri-dta setup --lpt 1 -o "
       "ASEMTIED.DTA --force"},
      {"setup write-protected", "ASEMTIED.DTA", Spoil::kWriteProtected, kSetupScreen,
       "write-protected; ROTAKO uses only a file it may write; allow writing with: chmod u+w "
       "ASEMTIED.DTA, or make it again with: hri-dta setup --lpt 1 -o ASEMTIED.DTA --force"},
      {"setup a directory", "ASEMTIED.DTA", Spoil::kDirectory, kSetupScreen,
       "not a regular file; remove it and make the file with: hri-dta setup --lpt 1 -o "
       "ASEMTIED.DTA"},
      {"constants missing", "ROTAOPAR.DTA", Spoil::kMissing, kConstantsScreen,
       "missing; make it with: hri-dta constants --base B --top T --per-degree K --ccw-stop A "
       "--cw-stop C --guard G -o ROTAOPAR.DTA"},
      {"constants short", "ROTAOPAR.DTA", Spoil::kShort, kConstantsScreen,
       "shorter than 38 bytes (it has 5); make it again with: hri-dta constants --base B --top T "
       "--per-degree K --ccw-stop A --cw-stop C --guard G -o ROTAOPAR.DTA --force"},
      {"constants unreadable", "ROTAOPAR.DTA", Spoil::kUnreadable, kConstantsScreen,
       "unreadable (Permission denied); allow reading with: chmod u+r ROTAOPAR.DTA, or make it "
       "again with: hri-dta constants --base B --top T --per-degree K --ccw-stop A --cw-stop C "
       "--guard G -o ROTAOPAR.DTA --force"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir tmp("hri-hint");
    const fs::path station = tmp / "station";
    fs::create_directory(station);
    test::write_station_files(station);
    spoil(station / c.file, c.spoil);
    // Beside the station directory and not in it, so that the program's directory holds nothing
    // but the station files.
    const fs::path err = tmp / "stderr.txt";

    test::PtyOptions o;
    // The shell gets the program as $0 and the stderr file as $1, quoted so that blanks in a path
    // do no harm. exec puts rotako in the shell's place, so the exit code checked below is its
    // own.
    o.args = {"-c", "exec \"$0\" 2>\"$1\"", test::bin_path("rotako"), err.string()};
    o.env = {{"HRI_PORT", "sim"}};
    o.cwd = station.string();
    test::PtySession s("/bin/sh", o);
    ASSERT_TRUE(s.running()) << s.error();
    ASSERT_TRUE(s.wait_for_text(c.screen_text, 10s)) << s.dump();
    const auto e = s.wait_exit(10s);
    ASSERT_TRUE(e.exited) << s.dump();
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(s.modes_restored());
    EXPECT_NE(s.screen_text().find(c.screen_text), std::string::npos) << s.dump();

    // Links in the temporary path are resolved, since the hint names the real directory.
    const std::string dir = fs::canonical(station).string();
    // Comparing the whole list also catches a second line on stderr.
    EXPECT_EQ(test::lines_of(err), std::vector<std::string>{"rotako: " + std::string(c.file) +
                                                            " in " + dir + ": " + c.hint});
  }
}

}  // namespace
}  // namespace hri
