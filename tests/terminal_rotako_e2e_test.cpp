// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO in a pseudo-terminal on the simulated interface, with small
// station files: the constants screen as the terminal shows it (text,
// colours, the one blinking letter), the final screen kept after the end,
// the terminal restored, every ending during the detection wait, and the
// keys typed while the window is too small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// 48-bit reals of the values used here.
const Bytes kTwo = {0x82, 0, 0, 0, 0, 0};
const Bytes kHalf = {0x80, 0, 0, 0, 0, 0};
const Bytes kOne = {0x81, 0, 0, 0, 0, 0};
const Bytes k180 = {0x88, 0, 0, 0, 0, 0x34};
const Bytes k255 = {0x88, 0, 0, 0, 0, 0x7F};
const Bytes k90 = {0x87, 0, 0, 0, 0, 0x34};

class Rotako : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("terminal_rotako_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Setup record: lpt_number 1 at offset 4, everything else 0.
    Bytes setup(23, 0);
    setup[4] = 1;
    write_file("ASEMTIED.DTA", setup);
    // Constants: leading integer, base 2, top 255, 0.5 per degree, stops at
    // 180 and 90, guard band 1 (2 degrees).
    Bytes constants = {0, 0};
    for (const Bytes* r : {&kTwo, &k255, &kHalf, &k180, &k90, &kOne})
      constants.insert(constants.end(), r->begin(), r->end());
    write_file("ROTAOPAR.DTA", constants);
    // Last modified 7 September 2023, 14:05 (UTC, the programs' TZ here).
    std::tm tm{};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 8;
    tm.tm_mday = 7;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 30;
    const timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "ROTAOPAR.DTA").c_str(), times, 0), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write_file(const std::string& name, const Bytes& bytes) {
    std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

  PtyOptions options(const std::string& sim = "") {
    PtyOptions o;
    o.cwd = dir_.string();
    o.rows = 30;
    o.env = {{"HRI_PORT", "sim"}, {"TZ", "UTC"}};
    if (!sim.empty()) o.env["HRI_SIM"] = sim;
    return o;
  }

  fs::path dir_;
};

// The constants screen, moved up by `up` rows (after the "^C" line end at
// the bottom scrolled it).
void expect_constants_screen(const PtySession& s, int up = 0) {
  auto row = [up](int r) { return r - up; };
  EXPECT_TRUE(s.text_is(10, row(7), "AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ROTAOPAR.DTA "))
      << s.dump();
  for (int col = 10; col <= 64; ++col) {
    const CellInfo c = s.cell(col, row(7));
    const bool the_letter = col == 55;  // the fourth letter of the file name
    EXPECT_EQ(c.fg, the_letter ? 11 : 14) << "column " << col;
    EXPECT_EQ(c.blink, the_letter) << "column " << col;
  }
  EXPECT_EQ(s.cell(55, row(7)).text, "A");
  EXPECT_TRUE(s.text_is(1, row(8), "         Päivitetty  7.9.2023  14.5 "));
  EXPECT_EQ(s.cell(10, row(8)).fg, 11);
  EXPECT_TRUE(s.text_is(10, row(10), "Suuntarotaattorin kääntymisesteiden suunnat: "));
  EXPECT_TRUE(s.text_is(1, row(11), "         - vastapäivään      180 astetta "));
  EXPECT_TRUE(s.text_is(1, row(12), "         - myötäpäivään       90 astetta "));
  EXPECT_EQ(s.cell(12, row(12)).fg, 14);
  EXPECT_TRUE(
      s.text_is(1, row(14), "         Varoalue kääntymisesteen molemmin puolin  2.0 astetta "));
  EXPECT_TRUE(s.text_is(1, row(17), "         Suuntarotaattorin komento  = 0.5000 * D +   2 "));
  EXPECT_EQ(s.cell(10, row(17)).fg, 11);
  EXPECT_TRUE(s.text_is(1, row(19), "         D = suunta - 180   Jos D < 0 niin D = D + 360 "));
  EXPECT_EQ(s.cell(10, row(19)).fg, 10);
  for (int r : {9, 13, 15, 16, 18, 20})
    EXPECT_EQ(s.row(row(r)).find_first_not_of(' '), std::string::npos) << r;
}

TEST_F(Rotako, ConstantsScreenThenCtrlCKeepsItAndRestoresTheTerminal) {
  PtySession s(bin_path("rotako"), options());
  ASSERT_TRUE(s.running()) << s.error();
  ASSERT_TRUE(s.wait_for_text("D = suunta")) << s.dump();
  s.pump(100ms);
  expect_constants_screen(s);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.title(), "ROTAKO - simulated interface");

  s.send_ctrl_c();
  const ExitStatus e = s.wait_exit(5s);
  ASSERT_TRUE(e.exited) << s.dump();
  EXPECT_EQ(e.code, 255);
  // The constants screen stays, "^C" where the cursor was; its line end
  // past the last row scrolled the screen up one row, as on the PC.  The
  // prompt comes below.
  expect_constants_screen(s, 1);
  EXPECT_TRUE(s.text_is(79, 23, "^C")) << s.dump();
  EXPECT_EQ(s.cursor_row(), 26);
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.alternate_screen_used());
  EXPECT_FALSE(s.pen().blink);
  EXPECT_EQ(s.pen().fg, -1);
  EXPECT_TRUE(s.modes_restored());
}

// A station file missing: the screen that names it stays after the normal
// end (exit code 0), the terminal restored.
TEST_F(Rotako, MissingConstantsScreenStaysAfterTheEnd) {
  fs::remove(dir_ / "ROTAOPAR.DTA");
  PtySession s(bin_path("rotako"), options());
  const ExitStatus e = s.wait_exit(5s);
  ASSERT_TRUE(e.exited) << s.dump();
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(s.text_at(10, 12, 49), "Tiedosto ROTAOPAR.DTA puuttuu tai on virheellinen") << s.dump();
  EXPECT_EQ(s.cell(10, 12).fg, 12);
  EXPECT_EQ(s.text_at(10, 14, 33), "Käytä ohjelmaa ROTOPAR.COM/SUUNTA");
  EXPECT_EQ(s.bells(), 1);
  // Below the screen, from row 26, the line on stderr that names the file
  // and the command making it; the cursor on the row after it.
  const std::string hint = "rotako: ROTAOPAR.DTA in " + fs::canonical(dir_).string() +
                           ": missing; make it with: hri-dta constants --base B --top T "
                           "--per-degree K --ccw-stop A --cw-stop C --guard G -o ROTAOPAR.DTA";
  const int hint_rows = static_cast<int>((hint.size() + 79) / 80);
  std::string shown;
  for (int r = 26; r < 26 + hint_rows; ++r) shown += s.row(r);
  EXPECT_EQ(shown.substr(0, hint.size()), hint) << s.dump();
  EXPECT_EQ(s.cursor_row(), 26 + hint_rows);
  EXPECT_TRUE(s.modes_restored());
}

// With the automatic control switched off the detection wait never ends by
// itself: each way out ends it with its code, the screen kept.
TEST_F(Rotako, EveryEndingDuringTheDetectionWait) {
  struct Ending {
    const char* name;
    std::function<void(PtySession&)> act;
    int code;
  };
  const Ending endings[] = {
      {"Ctrl-C", [](PtySession& s) { s.send_ctrl_c(); }, 255},
      {"SIGTERM", [](PtySession& s) { s.send_signal(SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](PtySession& s) { s.send_signal(SIGHUP); }, 128 + SIGHUP},
      {"hang-up", [](PtySession& s) { s.hang_up(); }, 128 + SIGHUP},
  };
  for (const Ending& end : endings) {
    SCOPED_TRACE(end.name);
    PtySession s(bin_path("rotako"), options("auto=0,timewarp=20"));
    ASSERT_TRUE(s.wait_for_text("D = suunta")) << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_for_text(" * ROTAKO * ")) << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_for_text("Kytke Az-automaattiohjaus !")) << s.dump();
    end.act(s);
    const ExitStatus e = s.wait_exit(2s);
    ASSERT_TRUE(e.exited) << (e.timed_out ? "still running" : "killed") << "\n" << s.dump();
    EXPECT_EQ(e.code, end.code);
    if (std::string(end.name) == "hang-up") continue;  // nothing more can be seen
    EXPECT_TRUE(s.wait_for_text("Kytke Az-automaattiohjaus !", 0ms)) << s.dump();
    EXPECT_EQ(s.screen_text().find("^C") != std::string::npos, end.code == 255) << s.dump();
    EXPECT_EQ(s.cursor_row(), 26);
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(s.modes_restored());
  }
}

// Keys typed while the window is too small reach no screen: grown back,
// ROTAKO shows the screen it showed before, still waits there, and the
// next key goes on from it.  At the constants screen and at the title
// screen (whose key would start the detection sweep).
TEST_F(Rotako, KeysTypedWhileTheWindowIsTooSmallAreDropped) {
  struct Wait {
    const char* shown;  // the screen waiting for its key
    const char* next;   // what its key brings
  };
  for (const Wait& w :
       {Wait{"D = suunta", " * ROTAKO * "}, Wait{" * ROTAKO * ", "Kytke Az-automaattiohjaus !"}}) {
    SCOPED_TRACE(w.shown);
    PtySession s(bin_path("rotako"), options("auto=0,timewarp=20"));
    ASSERT_TRUE(s.wait_for_text("D = suunta")) << s.dump();
    if (std::string(w.shown) != "D = suunta") {
      s.send("x");
      ASSERT_TRUE(s.wait_for_text(w.shown)) << s.dump();
    }
    s.pump(100ms);
    const std::string before = s.screen_text();
    const int col = s.cursor_col(), row = s.cursor_row();

    s.resize(60, 20);
    ASSERT_TRUE(s.wait_for_text("Terminal too small")) << s.dump();
    s.send("x\r y");
    s.send_key(Key::kEnter);
    s.pump(300ms);
    s.resize(80, 30);
    ASSERT_TRUE(s.wait_for_text(w.shown)) << s.dump();
    s.pump(300ms);
    EXPECT_EQ(s.screen_text(), before) << s.dump();
    EXPECT_EQ(s.cursor_col(), col);
    EXPECT_EQ(s.cursor_row(), row);

    s.send("x");
    EXPECT_TRUE(s.wait_for_text(w.next)) << s.dump();
    s.send_ctrl_c();
    EXPECT_EQ(s.wait_exit(2s).code, 255);
  }
}

}  // namespace
}  // namespace hri::test
