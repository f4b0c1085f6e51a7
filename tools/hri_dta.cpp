// hri-dta: makes and shows the station data files that ROTAKO reads, and
// converts numbers to and from the 6-byte real of those files.
//
// Exit codes: 0 done (also after a warning), 1 a file can't be read or
// written (or would be overwritten), 2 a usage error: unknown command or
// option, a missing option, a malformed number.
#include "hri_dta.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "config/real48.h"
#include "config/records.h"
#include "console/errors.h"

namespace hri {
namespace {

namespace fs = std::filesystem;

// Bad command line: message, a pointer to --help, exit code 2.
struct UsageError {
  std::string message;
};
// A file can't be read or written: message, exit code 1.
struct Failure {
  std::string message;
};

std::string current_command;  // for the --help pointer of a usage error

constexpr const char* kTopHelp =
    "Usage: hri-dta COMMAND [OPTIONS]\n"
    "Makes and shows the station data files of ROTAKO.\n"
    "\n"
    "Commands:\n"
    "  show FILE            every field of a station file, one per line\n"
    "  setup                write a setup record (ASEMTIED.DTA)\n"
    "  constants            write an azimuth constants record (ROTAOPAR.DTA)\n"
    "  encode X             the six bytes of X as a 6-byte real\n"
    "  decode \"HH ... HH\"   the value of six bytes\n"
    "\n"
    "'hri-dta COMMAND --help' tells more about a command.\n"
    "A file is never overwritten without --force.\n"
    "Exit codes: 0 done (also with a warning), 1 a file can't be read or written,\n"
    "2 a usage error (unknown command or option, missing option, malformed number).\n";

constexpr const char* kShowHelp =
    "Usage: hri-dta show [--setup | --constants] FILE\n"
    "Prints every field of the first record of FILE as 'name = value', one per line.\n"
    "\n"
    "The record type comes from --setup or --constants; without them from the file\n"
    "name (ASEMTIED.DTA: setup, ROTAOPAR.DTA: constants, in any letter case), and\n"
    "otherwise from the size: 23 bytes is a setup record, 38 bytes a constants\n"
    "record.  A file of another size needs --setup or --constants.  A file shorter\n"
    "than its record is an error (ROTAKO counts it as missing); bytes after the\n"
    "record are noted on stderr and not shown (ROTAKO ignores them).\n";

constexpr const char* kSetupHelp =
    "Usage: hri-dta setup [--lpt N] [-o FILE] [--force]\n"
    "Writes a setup record (23 bytes) to FILE, by default ASEMTIED.DTA.\n"
    "\n"
    "  --lpt N        lpt_number, the parallel port (default 1): 1 is LPT1, any\n"
    "                 other number LPT2\n"
    "  -o, --output FILE\n"
    "                 the file to write (default ASEMTIED.DTA)\n"
    "  --force        replace FILE if it exists\n"
    "All other fields are written as 0.\n";

constexpr const char* kConstantsHelp =
    "Usage: hri-dta constants --base B --top T --per-degree K --ccw-stop A\n"
    "                         --cw-stop C --guard G [-o FILE] [--force]\n"
    "Writes an azimuth constants record (38 bytes) to FILE, by default ROTAOPAR.DTA.\n"
    "\n"
    "  --base B        command_base: control number at the counter-clockwise stop\n"
    "  --top T         command_top: upper limit of the control number\n"
    "  --per-degree K  command_per_degree: control-number units per degree\n"
    "  --ccw-stop A    ccw_stop_direction: direction of the counter-clockwise stop\n"
    "  --cw-stop C     cw_stop_direction: direction of the clockwise stop\n"
    "  --guard G       guard_band: margin beside each stop, in control-number units\n"
    "  -o, --output FILE\n"
    "                  the file to write (default ROTAOPAR.DTA)\n"
    "  --force         replace FILE if it exists\n"
    "All six numbers are needed; leading_integer is written as 0.  Each is stored\n"
    "as a 6-byte real (about 12 significant digits).\n"
    "\n"
    "The file is written even so, with a warning on stderr, when the constants can\n"
    "give a control number outside 0..255 for a direction 0 to 360 degrees from the\n"
    "counter-clockwise stop, when the top is not above the base, or when the\n"
    "per-degree factor is 0.\n";

constexpr const char* kEncodeHelp =
    "Usage: hri-dta encode X\n"
    "Prints the six bytes of the number X as a 6-byte real, as upper-case\n"
    "hexadecimal pairs separated by spaces (0.1 gives 7D CD CC CC CC 4C).\n";

constexpr const char* kDecodeHelp =
    "Usage: hri-dta decode \"HH HH HH HH HH HH\"\n"
    "Prints the value of six bytes of a 6-byte real, given as hexadecimal pairs\n"
    "(in one argument or six), with 12 significant digits\n"
    "(7D CD CC CC CC 4C gives 0.1).\n";

// ---------------------------------------------------------------- numbers

std::string format_value(Real v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12Lg", v.value());
  return buf;
}

// A decimal number: optional sign, digits with an optional point and
// fraction, an optional exponent.  Nothing else (no hexadecimal, no
// infinity, no decimal comma).
long double parse_number(const std::string& what, const std::string& text) {
  static const std::regex form(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  if (!std::regex_match(text, form))
    throw UsageError{what + ": '" + text + "' is not a number (write it like 12, -3.7 or 1.5e2)"};
  errno = 0;
  const long double v = std::strtold(text.c_str(), nullptr);
  if (!std::isfinite(v) || std::fabs(v) > kRealMax)
    throw UsageError{what + ": " + text + " is too large for a 6-byte real (largest about 1.7e38)"};
  return v;
}

// The value as the file will hold it; a value too small for the 6-byte
// real becomes 0 with a warning.
Real stored_real(const std::string& what, const std::string& text) {
  const long double v = parse_number(what, text);
  Real stored;
  try {
    stored = round_to_real48(Real(v));
  } catch (const RunError&) {
    throw UsageError{what + ": " + text + " is too large for a 6-byte real (largest about 1.7e38)"};
  }
  if (v != 0 && stored == Real(0))
    std::fprintf(stderr,
                 "hri-dta: warning: %s: %s is below the smallest 6-byte real and is stored as 0\n",
                 what.c_str(), text.c_str());
  return stored;
}

std::int16_t parse_int16(const std::string& what, const std::string& text) {
  static const std::regex form(R"([+-]?[0-9]+)");
  if (!std::regex_match(text, form))
    throw UsageError{what + ": '" + text + "' is not a whole number"};
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < -32768 || v > 32767)
    throw UsageError{what + ": " + text + " is outside -32768..32767"};
  return static_cast<std::int16_t>(v);
}

// ------------------------------------------------------- command lines

struct Options {
  std::map<std::string, std::string> values;  // by the option's long name
  std::vector<std::string> flags;
  std::vector<std::string> positional;
  bool has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
  std::optional<std::string> value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

bool looks_like_number(const std::string& a) {
  return a.size() > 1 && a[0] == '-' &&
         (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

// value_names: options taking a value ("-o" is "--output"); flag_names:
// options without one.  "--name value" and "--name=value" both work; "--"
// ends the options; a negative number is an argument, not an option.
Options parse_options(const std::vector<std::string>& args,
                      const std::vector<std::string>& value_names,
                      const std::vector<std::string>& flag_names) {
  auto is_one_of = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  Options o;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (options_done || a.empty() || a[0] != '-' || a == "-" || looks_like_number(a)) {
      o.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    if (a == "-o") a = "--output";
    std::optional<std::string> inline_value;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (is_one_of(flag_names, a)) {
      if (inline_value) throw UsageError{a + " takes no value"};
      o.flags.push_back(a);
    } else if (is_one_of(value_names, a)) {
      if (o.values.count(a)) throw UsageError{a + " is given twice"};
      if (inline_value) {
        o.values[a] = *inline_value;
      } else {
        if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
        o.values[a] = args[++i];
      }
    } else {
      throw UsageError{"unknown option " + args[i]};
    }
  }
  return o;
}

bool wants_help(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// ------------------------------------------------------------ files

std::string errno_text() { return std::strerror(errno); }

// Writes the bytes to target through a temporary file in the same
// directory that is renamed into place, so that target is either the old
// file or the whole new one.  Without force an existing target is kept and
// the write refused.
void write_file_safely(const std::string& target, const std::uint8_t* data, std::size_t size,
                       bool force) {
  const fs::path path(target);
  if (path.filename().empty() || target.back() == '/')
    throw Failure{"'" + target + "' is not a file name"};
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw Failure{target + " is a directory: give the name of the file to write"};
  // A device, pipe or socket is never replaced by a station file, --force or
  // not (a symbolic link is: the link itself is replaced).
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw Failure{target + " is not a regular file: give the name of the file to write"};
  if (!force && ::lstat(target.c_str(), &st) == 0)
    throw Failure{target + " exists; give --force to replace it"};

  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw Failure{"can't write in " + dir.string() + ": " + errno_text()};

  auto fail = [&](const std::string& what) {
    const std::string message = what + ": " + errno_text();
    ::unlink(tmp.c_str());
    throw Failure{message};
  };
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fail("can't write " + target);
    }
    done += static_cast<std::size_t>(n);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) {
    ::close(fd);
    fail("can't write " + target);
  }
  if (::close(fd) != 0) fail("can't write " + target);

  if (force) {
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail("can't replace " + target);
  } else if (::link(tmp.c_str(), target.c_str()) == 0) {
    // A hard link fails when the name appeared meanwhile: nothing is lost.
    ::unlink(tmp.c_str());
  } else if (errno == EEXIST) {
    ::unlink(tmp.c_str());
    throw Failure{target + " exists; give --force to replace it"};
  } else {
    // A file system without hard links: check again, then rename.
    if (::lstat(target.c_str(), &st) == 0) {
      ::unlink(tmp.c_str());
      throw Failure{target + " exists; give --force to replace it"};
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail("can't write " + target);
  }
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// ------------------------------------------------------------ show

enum class RecordType { kSetup, kConstants };

void print_field(const char* name, long v) { std::printf("%s = %ld\n", name, v); }
void print_field(const char* name, Real v) {
  std::printf("%s = %s\n", name, format_value(v).c_str());
}

int show(const std::vector<std::string>& args) {
  const Options o = parse_options(args, {}, {"--setup", "--constants"});
  if (o.positional.size() != 1) throw UsageError{"show needs one FILE"};
  if (o.has("--setup") && o.has("--constants"))
    throw UsageError{"give --setup or --constants, not both"};
  const std::string& file = o.positional[0];

  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw Failure{"can't open " + file + ": " + errno_text()};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Failure{file + " is not a regular file"};
  }
  std::uint8_t bytes[kConstantsRecordSize] = {};
  const long read = read_record_bytes(fd, bytes, sizeof bytes);
  if (read < 0) {
    const std::string message = "can't read " + file + ": " + errno_text();
    ::close(fd);
    throw Failure{message};
  }
  ::close(fd);
  const auto got = static_cast<std::size_t>(read);
  const auto length = static_cast<unsigned long long>(st.st_size);

  RecordType type;
  const std::string base = fs::path(file).filename().string();
  if (o.has("--setup")) {
    type = RecordType::kSetup;
  } else if (o.has("--constants")) {
    type = RecordType::kConstants;
  } else if (::strcasecmp(base.c_str(), "ASEMTIED.DTA") == 0) {
    type = RecordType::kSetup;
  } else if (::strcasecmp(base.c_str(), "ROTAOPAR.DTA") == 0) {
    type = RecordType::kConstants;
  } else if (length == kSetupRecordSize) {
    type = RecordType::kSetup;
  } else if (length == kConstantsRecordSize) {
    type = RecordType::kConstants;
  } else {
    throw Failure{file + " has " + std::to_string(length) +
                  " bytes: neither a 23-byte setup record nor a 38-byte constants record; "
                  "say which with --setup or --constants"};
  }
  const std::size_t need = type == RecordType::kSetup ? kSetupRecordSize : kConstantsRecordSize;
  const char* kind = type == RecordType::kSetup ? "setup" : "constants";
  if (got < need)
    throw Failure{file + " has " + std::to_string(got) + " bytes, fewer than the " +
                  std::to_string(need) + "-byte " + kind + " record (ROTAKO counts it as missing)"};

  if (type == RecordType::kSetup) {
    const SetupRecord r = decode_setup_record(bytes);
    print_field("setup_int_1", r.setup_int_1);
    print_field("setup_int_2", r.setup_int_2);
    print_field("lpt_number", r.lpt_number);
    print_field("setup_int_4", r.setup_int_4);
    print_field("setup_int_5", r.setup_int_5);
    print_field("setup_real_1", r.setup_real_1);
    print_field("setup_real_2", r.setup_real_2);
    print_field("setup_byte", static_cast<long>(r.setup_byte));
  } else {
    const AzimuthConstants c = decode_constants_record(bytes);
    print_field("leading_integer", c.leading_integer);
    print_field("command_base", c.command_base);
    print_field("command_top", c.command_top);
    print_field("command_per_degree", c.command_per_degree);
    print_field("ccw_stop_direction", c.ccw_stop_direction);
    print_field("cw_stop_direction", c.cw_stop_direction);
    print_field("guard_band", c.guard_band);
  }
  if (length > need)
    std::fprintf(
        stderr, "hri-dta: note: %s has %llu bytes after the %zu-byte record; ROTAKO ignores them\n",
        file.c_str(), length - need, need);
  if ((st.st_mode & 0222) == 0)
    std::fprintf(stderr, "hri-dta: note: %s is write-protected; ROTAKO counts it as missing\n",
                 file.c_str());
  return 0;
}

// ------------------------------------------------------------ writing

int setup(const std::vector<std::string>& args) {
  const Options o = parse_options(args, {"--lpt", "--output"}, {"--force"});
  if (!o.positional.empty()) throw UsageError{"unexpected argument '" + o.positional[0] + "'"};
  SetupRecord r;
  r.lpt_number = 1;
  if (auto v = o.value("--lpt")) r.lpt_number = parse_int16("--lpt", *v);
  const std::string out = o.value("--output").value_or("ASEMTIED.DTA");
  const auto bytes = encode_setup_record(r);
  write_file_safely(out, bytes.data(), bytes.size(), o.has("--force"));
  std::printf("Wrote %s: lpt_number = %d (LPT%d)\n", out.c_str(), r.lpt_number,
              r.lpt_number == 1 ? 1 : 2);
  return 0;
}

// The control numbers that the control rule can give for D from 0 to 360
// degrees, as closed intervals: the line, the fold back into base..top and
// the two guards, each applied to every piece.
using Interval = std::pair<long double, long double>;

std::vector<Interval> control_number_range(const AzimuthConstants& c) {
  const long double base = c.command_base.value(), top = c.command_top.value();
  const long double k = c.command_per_degree.value(), guard = c.guard_band.value();
  const long double span = top - base;
  const long double a = base, b = k * 360 + base;
  std::vector<Interval> now{{std::min(a, b), std::max(a, b)}};
  auto step = [&now](auto&& piece) {
    std::vector<Interval> next;
    for (const auto& iv : now) piece(iv, next);
    now = std::move(next);
  };
  // Above top: less (top - base).
  step([&](const Interval& iv, std::vector<Interval>& out) {
    if (iv.second > top) out.push_back({std::max(iv.first, top) - span, iv.second - span});
    if (iv.first <= top) out.push_back({iv.first, std::min(iv.second, top)});
  });
  // Below base: plus (top - base).
  step([&](const Interval& iv, std::vector<Interval>& out) {
    if (iv.first < base) out.push_back({iv.first + span, std::min(iv.second, base) + span});
    if (iv.second >= base) out.push_back({std::max(iv.first, base), iv.second});
  });
  // Top guard, then bottom guard.
  step([&](const Interval& iv, std::vector<Interval>& out) {
    const long double t = top - guard;
    if (iv.second >= t) out.push_back({top - 2 * guard, top - 2 * guard});
    if (iv.first < t) out.push_back({iv.first, std::min(iv.second, t)});
  });
  step([&](const Interval& iv, std::vector<Interval>& out) {
    const long double t = base + guard;
    if (iv.first <= t) out.push_back({base + 2 * guard, base + 2 * guard});
    if (iv.second > t) out.push_back({std::max(iv.first, t), iv.second});
  });
  return now;
}

std::vector<std::string> constants_warnings(const AzimuthConstants& c) {
  std::vector<std::string> w;
  if (c.command_top <= c.command_base)
    w.push_back("--top (" + format_value(c.command_top) + ") is not above --base (" +
                format_value(c.command_base) +
                "): the control numbers can't fold back into base..top");
  if (c.command_per_degree == Real(0))
    w.push_back(
        std::string("--per-degree is 0: every direction gives the same control number, and ROTAKO "
                    "stops on its constants screen with run-time error ") +
        (c.guard_band == Real(0) ? "207" : "200"));
  long double lo = 0, hi = 0;
  bool first = true;
  for (const auto& iv : control_number_range(c)) {
    lo = first ? iv.first : std::min(lo, iv.first);
    hi = first ? iv.second : std::max(hi, iv.second);
    first = false;
  }
  // The card gets the rounded number's low 8 bits.
  if (std::round(lo) < 0 || std::round(hi) > 255) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "the constants can give control numbers from %.1Lf to %.1Lf, outside 0..255 "
                  "(the card takes only the low 8 bits)",
                  lo, hi);
    w.push_back(buf);
  }
  return w;
}

int constants(const std::vector<std::string>& args) {
  const Options o = parse_options(
      args, {"--base", "--top", "--per-degree", "--ccw-stop", "--cw-stop", "--guard", "--output"},
      {"--force"});
  if (!o.positional.empty()) throw UsageError{"unexpected argument '" + o.positional[0] + "'"};
  std::string missing;
  for (const char* name : {"--base", "--top", "--per-degree", "--ccw-stop", "--cw-stop", "--guard"})
    if (!o.value(name)) missing += std::string(missing.empty() ? "" : ", ") + name;
  if (!missing.empty()) throw UsageError{"missing " + missing};

  AzimuthConstants c;
  c.command_base = stored_real("--base", *o.value("--base"));
  c.command_top = stored_real("--top", *o.value("--top"));
  c.command_per_degree = stored_real("--per-degree", *o.value("--per-degree"));
  c.ccw_stop_direction = stored_real("--ccw-stop", *o.value("--ccw-stop"));
  c.cw_stop_direction = stored_real("--cw-stop", *o.value("--cw-stop"));
  c.guard_band = stored_real("--guard", *o.value("--guard"));

  const std::string out = o.value("--output").value_or("ROTAOPAR.DTA");
  const auto bytes = encode_constants_record(c);
  write_file_safely(out, bytes.data(), bytes.size(), o.has("--force"));
  for (const auto& w : constants_warnings(c))
    std::fprintf(stderr, "hri-dta: warning: %s\n", w.c_str());
  std::printf("Wrote %s\n", out.c_str());
  return 0;
}

// ------------------------------------------------------------ numbers

int encode(const std::vector<std::string>& args) {
  const Options o = parse_options(args, {}, {});
  if (o.positional.size() != 1) throw UsageError{"encode needs one number"};
  const long double v = parse_number("encode", o.positional[0]);
  Real48Bytes b;
  try {
    b = encode_real48(Real(v));
  } catch (const RunError&) {
    throw UsageError{"encode: " + o.positional[0] +
                     " is too large for a 6-byte real (largest about 1.7e38)"};
  }
  std::printf("%02X %02X %02X %02X %02X %02X\n", b[0], b[1], b[2], b[3], b[4], b[5]);
  return 0;
}

int decode(const std::vector<std::string>& args) {
  const Options o = parse_options(args, {}, {});
  std::vector<std::string> tokens;
  for (const auto& a : o.positional) {
    std::size_t i = 0;
    while (i < a.size()) {
      while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i]))) ++i;
      std::size_t j = i;
      while (j < a.size() && !std::isspace(static_cast<unsigned char>(a[j]))) ++j;
      if (j > i) tokens.push_back(a.substr(i, j - i));
      i = j;
    }
  }
  if (tokens.size() == 1 && tokens[0].size() == 12) {  // "7DCDCCCCCC4C"
    const std::string all = tokens[0];
    tokens.clear();
    for (std::size_t i = 0; i < 12; i += 2) tokens.push_back(all.substr(i, 2));
  }
  const char* form = "decode needs six bytes as hexadecimal pairs, like \"7D CD CC CC CC 4C\"";
  if (tokens.size() != 6) throw UsageError{form};
  Real48Bytes b{};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string& t = tokens[i];
    if (t.size() != 2 || !std::isxdigit(static_cast<unsigned char>(t[0])) ||
        !std::isxdigit(static_cast<unsigned char>(t[1])))
      throw UsageError{std::string(form) + "; '" + t + "' is not one"};
    b[i] = static_cast<std::uint8_t>(std::strtoul(t.c_str(), nullptr, 16));
  }
  std::printf("%s\n", format_value(decode_real48(b)).c_str());
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kTopHelp, stderr);
    return 2;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kTopHelp, stdout);
    return 0;
  }
  struct Command {
    const char* name;
    const char* help;
    int (*run)(const std::vector<std::string>&);
  };
  static const Command commands[] = {
      {"show", kShowHelp, show},
      {"setup", kSetupHelp, setup},
      {"constants", kConstantsHelp, constants},
      {"encode", kEncodeHelp, encode},
      {"decode", kDecodeHelp, decode},
  };
  for (const auto& c : commands) {
    if (command != c.name) continue;
    current_command = c.name;
    if (wants_help(args)) {
      std::fputs(c.help, stdout);
      return 0;
    }
    return c.run(args);
  }
  throw UsageError{"unknown command '" + command + "'"};
}

// Whatever went to stdout must have reached it: a full disk or a closed
// pipe is a failure, not a silent success.
int finish(int code) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "hri-dta: can't write to standard output: %s\n",
                 errno != 0 ? errno_text().c_str() : "write error");
    std::clearerr(stdout);
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace

int hri_dta_main(int argc, char** argv) {
  current_command.clear();
  try {
    return finish(hri::run(argc, argv));
  } catch (const hri::UsageError& e) {
    std::fprintf(stderr, "hri-dta: %s\n", e.message.c_str());
    if (hri::current_command.empty())
      std::fprintf(stderr, "Try 'hri-dta --help'.\n");
    else
      std::fprintf(stderr, "Try 'hri-dta %s --help'.\n", hri::current_command.c_str());
    return 2;
  } catch (const hri::Failure& e) {
    std::fprintf(stderr, "hri-dta: %s\n", e.message.c_str());
    return 1;
  } catch (const hri::RunError& e) {
    std::fprintf(stderr, "hri-dta: run-time error %d\n", e.code);
    return 1;
  }
}

}  // namespace hri
