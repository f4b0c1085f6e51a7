// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/startup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "config/real48.h"
#include "config/records.h"
#include "console/screen.h"

namespace hri::test {

namespace fs = std::filesystem;

// Only the port number and the second real vary, so a test that compares bytes can rely on the
// rest.
Bytes setup_bytes(std::int16_t lpt, long double real_2) {
  SetupRecord r;
  r.setup_int_1 = 11;
  r.lpt_number = lpt;
  r.setup_int_5 = -5;
  r.setup_real_1 = Real(2.5L);
  r.setup_real_2 = Real(real_2);
  r.setup_byte = 0xC3;
  return bytes_of(r);
}

// The fields are written as given and nothing is worked out from the others. In the defaults they
// agree: 360 degrees at 0.5 a degree on a base of 20 give the top, 200. A test that changes one of
// the three sets the others to suit.
Bytes constants_bytes(const Constants& k) {
  AzimuthConstants c;
  c.leading_integer = 3;
  c.command_base = Real(k.base);
  c.command_top = Real(k.top);
  c.command_per_degree = Real(k.per_degree);
  c.ccw_stop_direction = Real(k.ccw);
  c.cw_stop_direction = Real(k.cw);
  c.guard_band = Real(k.guard);
  return bytes_of(c);
}

// The sign in TZ is POSIX's: -2 lies east of Greenwich, two hours ahead of UTC in winter. The
// setting holds for the whole process, and tzset makes the C library take it up.
void StartupTest::SetUp() {
  // Local time of the file times: a fixed zone, summer time in September.
  ::setenv("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4", 1);
  ::tzset();
}

// Some tests take rights away from the directory: back for its removal.
void StartupTest::TearDown() {
  // With an error code, a directory that is already gone does not throw. The member tmp is
  // destroyed only after TearDown, so the rights are back by then.
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
}

void StartupTest::put(const std::string& name, const Bytes& bytes, mode_t mode) {
  const fs::path p = dir / name;
  // The order matters: writing would move the file time, so the time is set afterwards, and the
  // mode comes last because it may take away the right to write.
  ASSERT_NO_THROW(write_file(p, bytes));
  set_time(name, 1999, 12, 31, 22, 0);  // 1.1.2000 0.00 local time
  ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

void StartupTest::set_time(const std::string& name, int year, int month, int day, int hour,
                           int minute, int second) {
  struct tm utc {};
  // struct tm counts years from 1900 and months from 0, so 1999 and 12 become 99 and 11.
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // timegm reads the fields as UTC whatever TZ says. Access and modification time get the same
  // whole second.
  const timespec times[2] = {{timegm(&utc), 0}, {timegm(&utc), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0) << name;
}

// Leaves both files in place with the setup on Lpt1; a test for a missing file calls put for the
// other one alone.
void StartupTest::put_both(const Constants& k) {
  put("ASEMTIED.DTA", setup_bytes(1));
  put("ROTAOPAR.DTA", constants_bytes(k));
}

// The key is queued before the run, so that it is there when the constants screen asks for it. The
// caller's config is filled only if configuration_startup returns; otherwise it keeps what it
// held.
int StartupTest::run(StationConfig* out) {
  t.keys.key(' ');
  return t.run([&] {
    StationConfig c = configuration_startup(t.con, dir);
    if (out) *out = c;
  });
}

void expect_rows(const TestConsole& t, const std::map<int, std::string>& rows) {
  for (int r = 1; r <= 25; ++r) {
    std::string want;
    if (auto it = rows.find(r); it != rows.end()) want = it->second;
    // The width is counted in decoded characters, not bytes: "ä" takes two bytes in UTF-8 but one
    // column, and padding by bytes would leave the row short.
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
  // expect_rows looks at text only; the colours of the same rows are checked here, from column 1
  // over the row's text.
  EXPECT_TRUE(CellsAre(s, 1, 8, rows.at(8), 12));
  for (int r = 10; r <= 13; ++r) EXPECT_TRUE(CellsAre(s, 1, r, rows.at(r), 14));
  // The state left behind counts too: one bell, the cursor at column 79 of row 24, and the
  // attribute that later output would take.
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
  // This check starts at column 10, after the nine leading spaces, while the one for row 14
  // includes them.
  EXPECT_TRUE(CellsAre(s, 10, 12, "Tiedosto ROTAOPAR.DTA puuttuu tai on virheellinen", 12));
  EXPECT_TRUE(CellsAre(s, 1, 14, "         Käytä ohjelmaa ROTOPAR.COM/SUUNTA", 14));
  EXPECT_EQ(s.bells(), 1u);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.attr.fg, 14);
  EXPECT_FALSE(s.attr.blink);
}

// The numbers are put into the fixed texts as strings, so their spacing is checked as well; that
// is why the counter-clockwise stop comes twice, as " 180" and "180". The formula on the screen,
// with the default numbers: direction 90 gives D = 90 - 180 = -90, then 270, and the command 0.5 *
// 270 + 20 = 155.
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
  // Row 7 takes three checks, since one letter in the file name differs: this text fills columns
  // 10 to 54, the blinking A stands at 55 and the rest follows from 56.
  EXPECT_TRUE(CellsAre(s, 10, 7, "AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ROT", 14));
  EXPECT_TRUE(CellsAre(s, 55, 7, "A", 11, 0, true));
  EXPECT_TRUE(CellsAre(s, 56, 7, "OPAR.DTA ", 14));
  EXPECT_TRUE(CellsAre(s, 1, 8, rows.at(8), 11));
  EXPECT_TRUE(CellsAre(s, 10, 10, "Suuntarotaattorin kääntymisesteiden suunnat:", 14));
  for (int r : {11, 12, 14}) EXPECT_TRUE(CellsAre(s, 1, r, rows.at(r), 14));
  EXPECT_TRUE(CellsAre(s, 1, 17, rows.at(17), 11));
  EXPECT_TRUE(CellsAre(s, 1, 19, rows.at(19), 10));
  // Unlike the two screens for a missing file, this one must not ring.
  EXPECT_EQ(s.bells(), 0u);
  EXPECT_EQ(s.cursor_col(), 79);
  EXPECT_EQ(s.cursor_row(), 24);
}

}  // namespace hri::test
