// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <variant>

#include "base/run_error.h"
#include "config/real48.h"
#include "console/colours.h"

namespace hri {

namespace fs = std::filesystem;

namespace {

// Brings the program from an empty screen to a loaded StationConfig, or ends it on an error
// screen. configuration_startup runs the steps in order: setup record, constants record, then the
// constants screen. Both load steps take the variant from read_station_file: a failure leaves its
// hint with the console and goes to a screen that never returns, a success is decoded from the
// bytes in memory before its descriptor is closed. The error screens leave through con.halt, which
// throws ProgramExit, so code after a failure branch can count on a usable record.
constexpr const char* kIndent = "         ";  // 9 spaces

FileTime file_time_of(const struct stat& st) { return file_time_at(st.st_mtim.tv_sec); }

}  // namespace

FileTime file_time_at(std::time_t moment) {
  FileTime t;
  struct tm local {};
  if (localtime_r(&moment, &local) == nullptr) return t;
  // tm_year counts from 1900, so 124 is 2024; widening to long comes before the addition.
  const long year = static_cast<long>(local.tm_year) + 1900;
  // The year must fit the 16-bit field: 70000 would otherwise wrap to 4464. Returning here leaves
  // t wholly at its defaults, since no field has been set yet.
  if (year < 0 || year > 65535) return t;
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  t.day = static_cast<std::uint16_t>(local.tm_mday);
  t.hour = static_cast<std::uint16_t>(local.tm_hour);
  t.minute = static_cast<std::uint16_t>(local.tm_min);
  return t;
}

void close_station_file(int fd) {
  if (::close(fd) != 0) raise_run_error(errno);
}

[[noreturn]] void setup_missing_screen(Console& con) {
  con.clear_screen();
  con.go_to(1, 8);
  con.text_color(kLightRed);
  con.write("\a");
  con.write("Tiedosto ASEMTIED.DTA puuttuu.");
  con.write_line();
  con.write_line();
  con.text_color(kYellow);
  con.write_line("Käytä ohjelmaa  ASEMTIED.COM, jolla tallennataan joukko ohjelman tarvit-");
  con.write_line("semia perustietoja kuten  käytetyn rinnakkaisportin numero, kartan väri-");
  con.write_line("koodi, vastaanottimen taajuusohjauksen muuttujia, antennin ohjauskynnys");
  con.write_line("(kulmapoikkeama, joka aiheuttaa antennien ohjauksen) jne.");
  con.text_color(kYellow);
  con.go_to(79, 24);
  con.halt(0);
}

namespace {

// The first n characters of a UTF-8 text.
std::string cut(const std::string& utf8, std::size_t n) {
  // Counts code points, not bytes, so the cut never splits a multi-byte letter: "Käytä" is 5
  // characters in 7 bytes, and cut to 2 it gives "Kä" in 3 bytes.
  std::u32string chars = decode_utf8(utf8);
  if (chars.size() > n) chars.resize(n);
  std::string out;
  for (char32_t ch : chars) out += encode_utf8(ch);
  return out;
}

}  // namespace

[[noreturn]] void missing_or_invalid_screen(Console& con, std::string problem_file_name,
                                            std::string program_hint) {
  problem_file_name = cut(problem_file_name, 14);
  program_hint = cut(program_hint, 60);
  con.clear_screen();
  con.go_to(10, 12);
  con.text_color(kLightRed);
  con.write("\a");
  con.write("Tiedosto ");
  con.write(problem_file_name);
  con.write(" puuttuu tai on virheellinen");
  con.write_line();
  con.text_color(kYellow);
  con.write_line();
  con.write(kIndent);
  con.write("Käytä ohjelmaa ");
  con.write(program_hint);
  con.go_to(79, 24);
  con.text_color(kYellow);
  con.halt(0);
}

SetupRecord setup_load(Console& con, const fs::path& dir) {
  auto read = read_station_file(dir, kSetupFile.name, kSetupFile.record_size);
  if (const auto* failure = std::get_if<StationFileFailure>(&read)) {
    // The hint must be left before the screen is drawn, because setup_missing_screen does not
    // return.
    con.leave_message_for_exit(station_file_hint(dir, *failure, kSetupFile));
    setup_missing_screen(con);
  }
  StationFile& file = std::get<StationFile>(read);
  const SetupRecord r = decode_setup_record(file.record.data());
  // release() gives up the UniqueFd's ownership, so the descriptor is closed once, here, and a
  // failed close is raised instead of being lost in a destructor.
  close_station_file(file.fd.release());
  return r;
}

// Both output parameters are written only after a usable record has been read; on a failure they
// keep the caller's values.
void constants_load(Console& con, const fs::path& dir, AzimuthConstants& constants,
                    FileTime& constants_file_time) {
  con.clear_screen();
  auto read = read_station_file(dir, kConstantsFile.name, kConstantsFile.record_size);
  if (const auto* failure = std::get_if<StationFileFailure>(&read)) {
    con.leave_message_for_exit(station_file_hint(dir, *failure, kConstantsFile));
    missing_or_invalid_screen(con, kConstantsFile.name, kConstantsFile.dos_program);
  }
  StationFile& file = std::get<StationFile>(read);
  constants = decode_constants_record(file.record.data());
  // The status was taken from the opened descriptor, so the time belongs to the same file as the
  // record, even if the name has since been replaced.
  constants_file_time = file_time_of(file.status);
  close_station_file(file.fd.release());
}

void constants_screen(Console& con, const AzimuthConstants& c, const FileTime& t) {
  con.clear_screen();

  con.go_to(10, 7);
  con.text_color(kYellow);
  con.write("AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ");
  con.write("ROT");
  // The file name is written in three pieces so that one letter alone blinks; the next
  // text_color(kYellow) is below 16 and so turns the blinking off again.
  con.text_color(kBlink + kLightCyan);
  con.write("A");
  con.text_color(kYellow);
  con.write("OPAR.DTA ");
  con.write_line();

  con.text_color(kLightCyan);
  con.write(kIndent);
  con.write("Päivitetty  ");
  con.write_int(t.day, 0);
  con.write(".");
  con.write_int(t.month, 0);
  con.write(".");
  con.write_int(t.year, 0);
  con.write("  ");
  con.write_int(t.hour, 0);
  con.write(".");
  con.write_int(t.minute, 0);

  con.go_to(10, 10);
  con.text_color(kYellow);
  con.write_line("Suuntarotaattorin kääntymisesteiden suunnat:");

  con.write(kIndent);
  con.write("- vastapäivään     ");
  // Adding a half before taking the whole part rounds to whole degrees: 179.6 becomes 180.1 and
  // shows as 180.
  Real ccw_shown = int_part(c.ccw_stop_direction + Real(0.5L));
  if (ccw_shown == Real(0)) ccw_shown = Real(0);  // no minus sign on a zero
  con.write_real(ccw_shown, 4, 0);
  con.write_line(" astetta");

  con.write(kIndent);
  con.write("- myötäpäivään     ");
  con.write_real(c.cw_stop_direction, 4, 0);
  con.write_line(" astetta");
  con.write_line();

  con.write(kIndent);
  con.write("Varoalue kääntymisesteen molemmin puolin ");
  // The guard band is held in command units, so dividing by the units per degree gives degrees: 10
  // / 2.5 shows as 4.0.
  con.write_real(c.guard_band / c.command_per_degree, 4, 1);
  con.write_line(" astetta");
  con.write_line();
  con.write_line();

  con.text_color(kLightCyan);
  con.write(kIndent);
  con.write("Suuntarotaattorin komento  = ");
  con.write_real(c.command_per_degree, 3, 4);
  con.write(" * D + ");
  con.write_real(c.command_base, 3, 0);
  con.write_line();
  con.write_line();

  con.text_color(kLightGreen);
  con.write(kIndent);
  // D is the turn from the counterclockwise stop. With the stop at 180, direction 90 gives D =
  // -90, wrapped to 270; at 2.5 per degree and base 10 the command is 270 * 2.5 + 10 = 685.
  con.write("D = suunta - ");
  con.write_real(c.ccw_stop_direction, 3, 0);
  con.write_line("   Jos D < 0 niin D = D + 360");

  con.go_to(79, 24);
  // Reading the key also presents the screen drawn so far. The key's value is not used.
  con.read_key();
}

StationConfig configuration_startup(Console& con, const fs::path& dir) {
  con.text_mode();
  con.text_color(kYellow);
  StationConfig config;
  config.setup = setup_load(con, dir);
  // Divided in extended precision, then held as a 6-byte real.
  config.setup_real_2_scaled = round_to_real48(config.setup.setup_real_2 / Real(1000));
  constants_load(con, dir, config.constants, config.constants_file_time);
  constants_screen(con, config.constants, config.constants_file_time);
  return config;
}

}  // namespace hri
