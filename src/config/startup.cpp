#include "config/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

#include "config/real48.h"
#include "console/errors.h"

namespace hri {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndent = "         ";  // 9 spaces

// The first record of an open station file and the file's time.
struct StationFileContent {
  std::vector<std::uint8_t> record;
  FileTime time;
};

FileTime file_time_of(const struct stat& st) {
  FileTime t;  // 1980, the rest 0: what is shown when no time can be had
  struct tm local {};
  const time_t secs = st.st_mtim.tv_sec;
  if (localtime_r(&secs, &local) == nullptr) return t;
  const long year = static_cast<long>(local.tm_year) + 1900;
  if (year < 0 || year > 65535) return t;
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  t.day = static_cast<std::uint16_t>(local.tm_mday);
  t.hour = static_cast<std::uint16_t>(local.tm_hour);
  t.minute = static_cast<std::uint16_t>(local.tm_min);
  return t;
}

// Reads exactly size bytes from the start; false when the file is shorter
// or can't be read.
bool read_record(int fd, std::vector<std::uint8_t>& record, std::size_t size) {
  record.assign(size, 0);
  return read_record_bytes(fd, record.data(), size) == static_cast<long>(size);
}

// Opens the station file with read and write access and reads its first
// record.  Nothing when the file can't be used (it counts as missing); a
// failed close after a good read raises the system's error number.
std::optional<StationFileContent> load_station_file(const fs::path& dir, const char* name,
                                                    std::size_t record_size) {
  const fs::path path = find_station_file(dir, name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;

  StationFileContent content;
  struct stat st {};
  const bool have_stat = ::fstat(fd, &st) == 0;
  // A file opened read-write by root whatever its permission bits still
  // counts as write-protected (or unreadable) when its bits say so; only a
  // regular file holds a record.
  const bool usable = have_stat && S_ISREG(st.st_mode) && (st.st_mode & 0444) != 0 &&
                      (st.st_mode & 0222) != 0 && read_record(fd, content.record, record_size);
  if (!usable) {
    ::close(fd);
    return std::nullopt;
  }
  if (have_stat) content.time = file_time_of(st);
  close_station_file(fd);
  return content;
}

bool same_name_ignoring_case(const char* a, const std::string& b) {
  return ::strcasecmp(a, b.c_str()) == 0;
}

}  // namespace

fs::path find_station_file(const fs::path& dir, const std::string& name) {
  const fs::path exact = dir / name;
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;

  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return exact;
  std::string found;
  while (const dirent* entry = ::readdir(d)) {
    // Of several case variants the first in byte order, so the choice does
    // not depend on the directory's order.
    if (same_name_ignoring_case(entry->d_name, name) && (found.empty() || found > entry->d_name))
      found = entry->d_name;
  }
  ::closedir(d);
  return found.empty() ? exact : dir / found;
}

void close_station_file(int fd) {
  if (::close(fd) != 0) raise_run_error(errno);
}

[[noreturn]] void setup_missing_screen(Console& con) {
  con.clear_screen();
  con.go_to(1, 8);
  con.text_color(12);
  con.write("\a");
  con.write("Tiedosto ASEMTIED.DTA puuttuu.");
  con.write_line();
  con.write_line();
  con.text_color(14);
  con.write_line("Käytä ohjelmaa  ASEMTIED.COM, jolla tallennataan joukko ohjelman tarvit-");
  con.write_line("semia perustietoja kuten  käytetyn rinnakkaisportin numero, kartan väri-");
  con.write_line("koodi, vastaanottimen taajuusohjauksen muuttujia, antennin ohjauskynnys");
  con.write_line("(kulmapoikkeama, joka aiheuttaa antennien ohjauksen) jne.");
  con.text_color(14);
  con.go_to(79, 24);
  con.halt(0);
}

namespace {

// The first n characters of a UTF-8 text.
std::string cut(const std::string& utf8, std::size_t n) {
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
  con.text_color(12);
  con.write("\a");
  con.write("Tiedosto ");
  con.write(problem_file_name);
  con.write(" puuttuu tai on virheellinen");
  con.write_line();
  con.text_color(14);
  con.write_line();
  con.write(kIndent);
  con.write("Käytä ohjelmaa ");
  con.write(program_hint);
  con.go_to(79, 24);
  con.text_color(14);
  con.halt(0);
}

StationSetup setup_load(Console& con, const fs::path& dir) {
  const auto file = load_station_file(dir, kSetupFileName, kSetupRecordSize);
  if (!file) setup_missing_screen(con);
  const SetupRecord r = decode_setup_record(file->record.data());
  StationSetup s;
  s.setup_int_1 = r.setup_int_1;
  s.setup_int_2 = r.setup_int_2;
  s.lpt_number = r.lpt_number;
  s.setup_int_4 = r.setup_int_4;
  s.setup_int_5 = r.setup_int_5;
  s.setup_real_1 = r.setup_real_1;
  // Divided in extended precision, then held as a 6-byte real.
  s.setup_real_2_scaled = round_to_real48(r.setup_real_2 / Real(1000));
  s.setup_byte = r.setup_byte;
  return s;
}

void constants_load(Console& con, const fs::path& dir, AzimuthConstants& constants,
                    FileTime& constants_file_time) {
  con.clear_screen();
  const auto file = load_station_file(dir, kConstantsFileName, kConstantsRecordSize);
  if (!file) missing_or_invalid_screen(con, kConstantsFileName, "ROTOPAR.COM/SUUNTA");
  constants = decode_constants_record(file->record.data());
  constants_file_time = file->time;
}

void constants_screen(Console& con, const AzimuthConstants& c, const FileTime& t) {
  con.clear_screen();

  con.go_to(10, 7);
  con.text_color(14);
  con.write("AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ");
  con.write("ROT");
  con.text_color(27);
  con.write("A");
  con.text_color(14);
  con.write("OPAR.DTA ");
  con.write_line();

  con.text_color(11);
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
  con.text_color(14);
  con.write_line("Suuntarotaattorin kääntymisesteiden suunnat:");

  con.write(kIndent);
  con.write("- vastapäivään     ");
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
  con.write_real(c.guard_band / c.command_per_degree, 4, 1);
  con.write_line(" astetta");
  con.write_line();
  con.write_line();

  con.text_color(11);
  con.write(kIndent);
  con.write("Suuntarotaattorin komento  = ");
  con.write_real(c.command_per_degree, 3, 4);
  con.write(" * D + ");
  con.write_real(c.command_base, 3, 0);
  con.write_line();
  con.write_line();

  con.text_color(10);
  con.write(kIndent);
  con.write("D = suunta - ");
  con.write_real(c.ccw_stop_direction, 3, 0);
  con.write_line("   Jos D < 0 niin D = D + 360");

  con.go_to(79, 24);
  con.read_key();
}

StationConfig configuration_startup(Console& con, const fs::path& dir) {
  con.text_mode();
  con.text_color(14);
  StationConfig config;
  config.setup = setup_load(con, dir);
  constants_load(con, dir, config.constants, config.constants_file_time);
  constants_screen(con, config.constants, config.constants_file_time);
  return config;
}

}  // namespace hri
