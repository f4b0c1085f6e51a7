/*
 * Runs the whole daemon in one thread: options, station files, port back end, then a poll loop
 * that serves Hamlib clients. A received line goes from read_from() through parse_command() to
 * handle_line(), which appends its answer to the client's output for flush() to send. A set_pos
 * also goes through AzimuthRotor to the direction card, after which poll_move() watches for
 * control ready. Stop signals are blocked and read from a descriptor, which both the poll loop and
 * DaemonClock's sleeps wait on. Daemon's calls have a fixed order: listen_on(),
 * wait_for_detection(), serve().
 */
#include "rotctld/rotctld.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>

#include "config/startup.h"
#include "console/errors.h"
#include "exerciser/control_cycle.h"
#include "rotorio/backends.h"
#include "rotorio/open_trace.h"
#include "rotorio/settings.h"

namespace hri::rotctld {

namespace {

constexpr std::int16_t kDirectionCard = 0;

// One line on stderr, prefixed with the program's name.
void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The text is formatted first and cut at 1535 characters, so the prefix, the text and the newline
// go out in one call.
void log_line(const char* fmt, ...) {
  char buf[1536];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s\n", kProgramName, buf);
  std::fflush(stderr);
}

std::string printf_string(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printf_string(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// A client's text made safe for one log line: printable ASCII kept, the
// rest escaped, cut at 60 characters.
std::string loggable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // Tested before a character is added, so an escape of four characters can take the text from
    // 59 to 63 before the dots follow. The backslash is escaped too, which keeps a client's own
    // "\x41" apart from an escape made here.
    if (out.size() >= 60) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f && c != '\\')
      out += static_cast<char>(c);
    else
      out += printf_string("\\x%02x", c);
  }
  return out;
}

// The code is the one move_to() caught in a RunError. The log prints the number beside this text,
// so a code without a text of its own can still be told.
const char* fault_text(int code) {
  switch (code) {
    case 200:
      return "division by zero";
    case 205:
      return "real overflow";
    case 207:
      return "invalid real operation";
    default:
      return "run-time error";
  }
}

std::string port_set_name(const PortSet& set) {
  return printf_string("%s (0x%03x)", set.data == kLpt1.data ? "LPT1" : "LPT2",
                       static_cast<unsigned>(set.data));
}

}  // namespace

// ---------------------------------------------------------------- options

std::string usage_text() {
  return "Usage: hri-rotctld [-T ADDR] [-t PORT] [--dir DIR]\n"
         "Points the antenna through the Ham Rotor Interface for Hamlib clients\n"
         "(Gpredict, rotctl -m 2 ...), speaking the network protocol of rotctld.\n"
         "\n"
         "  -T, --listen-addr=ADDR  address to listen on (default 127.0.0.1)\n"
         "  -t, --port=PORT         TCP port to listen on (default 4533)\n"
         "      --dir=DIR           directory of ASEMTIED.DTA and ROTAOPAR.DTA\n"
         "                          (default: the current directory)\n"
         "  -h, --help              show this help and exit\n"
         "  -V, --version           show the version and exit\n"
         "\n"
         "The interface is reached through HRI_PORT (sim, ppdev, ioport); see\n"
         "hri-rotctld(1).\n";
}

DaemonOptions parse_options(const std::vector<std::string>& args) {
  DaemonOptions o;
  auto parse_port = [](const std::string& text) -> std::uint16_t {
    // The text must be digits from end to end: a sign, a blank or a trailing letter leaves p short
    // of the end or sets ec. 65536 is refused, 0 is accepted.
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || p != end || value > 65535)
      throw UsageError("invalid port '" + text + "': give a number from 0 to 65535");
    return static_cast<std::uint16_t>(value);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value of an option: attached ("-t4533", "--port=4533") or the next word.
    auto value_of = [&](const std::string& option, std::size_t attached_at) -> std::string {
      // For "--port=4533" attached_at is 6, where the '=' stands, so the value starts at 7; for
      // "-t4533" it is 2 and nothing is skipped. "--port=" yields an empty text, which parse_port
      // refuses.
      if (a.size() > attached_at) return a.substr(attached_at + (a[attached_at] == '=' ? 1 : 0));
      if (i + 1 >= args.size()) throw UsageError("option " + option + " needs a value");
      // Moving i on keeps the loop from reading the value as an option. The next word is taken
      // whatever it looks like, even with a leading '-'.
      return args[++i];
    };
    auto is_long = [&](const char* name) {
      const std::size_t n = std::strlen(name);
      // The name must end the word or be followed by '=', so "--portable" is not taken for
      // "--port".
      return a.compare(0, n, name) == 0 && (a.size() == n || a[n] == '=');
    };
    if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "-V" || a == "--version") {
      o.version = true;
    } else if (a.compare(0, 2, "-T") == 0) {
      o.address = value_of("-T", 2);
    } else if (is_long("--listen-addr")) {
      o.address = value_of("--listen-addr", 13);
    } else if (a.compare(0, 2, "-t") == 0) {
      o.port = parse_port(value_of("-t", 2));
    } else if (is_long("--port")) {
      o.port = parse_port(value_of("--port", 6));
    } else if (is_long("--dir")) {
      o.dir = value_of("--dir", 5);
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  if (o.address.empty()) throw UsageError("empty listening address");
  if (o.dir.empty()) throw UsageError("empty station file directory");
  return o;
}

// ---------------------------------------------------------- station files

namespace {

// Reads the first size bytes of the station file name in dir; false with a
// message when that can't be done.
bool read_station_record(const std::filesystem::path& dir, const char* name,
                         const char* contents, const char* writer, std::uint8_t* record,
                         std::size_t size, std::string& error) {
  const std::filesystem::path path = find_station_file(dir, name);
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; the fstat check below then refuses both.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    // A missing file gets its own message, which names the program that writes it.
    if (err == ENOENT)
      error = printf_string("%s not found in %s: the %s file is written by %s", name,
                            dir.c_str(), contents, writer);
    else
      error = printf_string("cannot open %s: %s", path.c_str(), std::strerror(err));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = printf_string("%s is not a regular file", path.c_str());
    return false;
  }
  const long got = read_record_bytes(fd, record, size);
  if (got < 0) {
    // Saved before close(), which may change errno.
    const int err = errno;
    ::close(fd);
    error = printf_string("cannot read %s: %s", path.c_str(), std::strerror(err));
    return false;
  }
  ::close(fd);
  // A short file is an error, since decoding would take the zeros left in the buffer for settings.
  // Extra bytes after the record are not looked for.
  if (static_cast<std::size_t>(got) < size) {
    error = printf_string(
        "%s is %ld bytes long, shorter than its %zu-byte record: write it again with %s",
        path.c_str(), got, size, writer);
    return false;
  }
  return true;
}

}  // namespace

std::optional<StationFiles> load_station_files(const std::filesystem::path& dir,
                                               std::string& error) {
  // Both records are read before either is decoded, so the caller gets a complete pair or nothing.
  // With both files missing, the message is about the setup file, which is read first.
  std::array<std::uint8_t, kSetupRecordSize> setup{};
  std::array<std::uint8_t, kConstantsRecordSize> constants{};
  if (!read_station_record(dir, kSetupFileName, "station setup",
                           "ASEMTIED.COM (or hri-dta setup)", setup.data(), setup.size(), error))
    return std::nullopt;
  if (!read_station_record(dir, kConstantsFileName, "azimuth constants",
                           "ROTOPAR.COM/SUUNTA (or hri-dta constants)", constants.data(),
                           constants.size(), error))
    return std::nullopt;
  StationFiles files;
  files.setup = decode_setup_record(setup.data());
  files.constants = decode_constants_record(constants.data());
  return files;
}

// ---------------------------------------------------------------- limits

AzimuthLimits azimuth_limits(const AzimuthConstants& k) {
  AzimuthLimits l;
  l.min = static_cast<double>(k.ccw_stop_direction.value());
  l.max = static_cast<double>(k.cw_stop_direction.value());
  // Adds as many whole turns as put max above min by at most 360 degrees. Stops of 200 and 160
  // give 200 .. 520; equal stops of 180 give 180 .. 540, a full turn; 400 and 40 need two turns
  // and give 400 .. 760.
  if (l.max <= l.min) l.max += 360.0 * (std::floor((l.min - l.max) / 360.0) + 1.0);
  return l;
}

std::optional<double> direction_within_stops(const AzimuthLimits& limits, double azimuth) {
  if (!std::isfinite(azimuth)) return std::nullopt;
  auto within = [&](double a) { return a >= limits.min && a <= limits.max; };
  // A direction already between the stops is kept as asked, even above 360.
  if (within(azimuth)) return azimuth;
  // Other azimuths get one turn added or taken away, but only from the range -180 .. 360. With
  // stops 180 .. 540, 90 becomes 450 and -90 becomes 270; with stops -180 .. 180, 270 becomes -90,
  // while 400 is refused.
  if (azimuth >= -180.0 && azimuth <= 360.0) {
    if (within(azimuth + 360.0)) return azimuth + 360.0;
    if (within(azimuth - 360.0)) return azimuth - 360.0;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- protocol

namespace {

// The whole text must be a decimal number with a point; from_chars stops at anything else and p
// falls short of the end. It does read "inf" and "nan", which isfinite turns away.
bool parse_number(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && std::isfinite(value);
}

// The words are views into s, so they must not outlive the line they came from.
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

struct CommandName {
  char short_name;  // 0: long name only
  const char* long_name;
  Command::Kind kind;
  int arguments;
};

// parse_command() takes the first row that matches and compares its argument count with the words
// given.
constexpr CommandName kCommands[] = {
    {'P', "set_pos", Command::Kind::kSetPos, 2},
    {'p', "get_pos", Command::Kind::kGetPos, 0},
    {'S', "stop", Command::Kind::kStop, 0},
    {'_', "get_info", Command::Kind::kGetInfo, 0},
    {'1', "dump_caps", Command::Kind::kDumpCaps, 0},
    {0, "dump_state", Command::Kind::kDumpState, 0},
    {'q', "quit", Command::Kind::kQuit, 0},
    {'Q', "quit", Command::Kind::kQuit, 0},
};

}  // namespace

// Reads one command from the whole line. The words after the first are its arguments, so "p p" is
// a get_pos with one argument too many and comes back as kInvalid.
Command parse_command(std::string_view line) {
  Command c;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty()) return c;

  // The separator is taken off before the split, so "+p" and "+ p" mean the same.
  if (line.front() == '+' || line.front() == ';' || line.front() == '|' || line.front() == ',') {
    c.separator = line.front() == '+' ? '\n' : line.front();
    line.remove_prefix(1);
  }
  std::vector<std::string_view> words = split_words(line);
  // From here each early return reports an invalid command; the real kind is set only at the very
  // end, once everything has been checked.
  c.kind = Command::Kind::kInvalid;
  if (words.empty()) return c;

  const std::string_view head = words.front();
  const CommandName* found = nullptr;
  for (const CommandName& n : kCommands) {
    // Long names need the backslash, short ones stand alone. The quit rows are shut out of the
    // long form, so "\quit" is not understood.
    const bool match = head.size() > 1 && head.front() == '\\'
                           ? head.substr(1) == n.long_name && n.kind != Command::Kind::kQuit
                           : head.size() == 1 && head.front() == n.short_name;
    if (match) {
      found = &n;
      break;
    }
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) c.args += ' ';
    c.args += words[i];
  }
  if (found == nullptr) return c;
  c.name = found->long_name;
  if (static_cast<int>(words.size()) - 1 != found->arguments) return c;
  // The numbers go straight into c, so a kInvalid command may hold an azimuth that parsed before
  // its elevation failed; nobody may use them without looking at kind.
  if (found->kind == Command::Kind::kSetPos &&
      (!parse_number(words[1], c.azimuth) || !parse_number(words[2], c.elevation)))
    return c;
  c.kind = found->kind;
  return c;
}

std::string format_report(const Command& c, int code) {
  std::string out;
  // The header needs a known name: "+P 500 0" refused gives "set_pos: 500 0", a newline and "RPRT
  // -1", while an unknown word gives the RPRT line alone.
  if (c.separator != 0 && !c.name.empty()) {
    out = c.name + ":";
    if (!c.args.empty()) out += " " + c.args;
    out += c.separator;
  }
  return out + printf_string("RPRT %d\n", code);
}

std::string format_get_pos(const Command& c, double azimuth, double elevation) {
  // The plain form is two bare numbers, one on each line, without an RPRT line; clients tell
  // success from failure by that.
  if (c.separator == 0) return printf_string("%.2f\n%.2f\n", azimuth, elevation);
  return printf_string("get_pos:%cAzimuth: %.2f%cElevation: %.2f%cRPRT 0\n", c.separator,
                       azimuth, c.separator, elevation, c.separator);
}

std::string format_get_info(const Command& c, const RotorInfo& info) {
  if (c.separator == 0) return info.info + "\n";
  return "get_info:" + std::string(1, c.separator) + "Info: " + info.info + c.separator +
         "RPRT 0\n";
}

std::string format_dump_caps(const Command& c, const RotorInfo& info) {
  std::string out = c.separator != 0 ? "dump_caps:\n" : "";
  out += "Caps dump for model:\t0\n"
         "Model name:\t\tHam Rotor Interface\n"
         "Mfg name:\t\thri-rotctld\n"
         "Backend version:\t1.0\n"
         "Backend copyright:\tsee hri-rotctld(1)\n"
         "Backend status:\t\tStable\n"
         "Rot type:\t\tAzimuth\n"
         "Port type:\t\tParallel\n";
  out += printf_string("Min Azimuth:\t\t%.2f\nMax Azimuth:\t\t%.2f\n", info.limits.min,
                       info.limits.max);
  // The Y and N lines must agree with kCommands: stop and get_info have rows there; park, reset,
  // move and get_status have none. The elevation range must match the one in format_dump_state().
  out += "Min Elevation:\t\t0.00\n"
         "Max Elevation:\t\t90.00\n"
         "Can set Position:\tY\n"
         "Can get Position:\tY\n"
         "Can Stop:\t\tY\n"
         "Can Park:\t\tN\n"
         "Can Reset:\t\tN\n"
         "Can Move:\t\tN\n"
         "Can get Info:\t\tY\n"
         "Can get Status:\t\tN\n"
         "RPRT 0\n";
  return out;
}

std::string format_dump_state(const Command& c, const RotorInfo& info) {
  // The plain answer ends at "done"; the RPRT line belongs to the extended form.
  if (c.separator == 0)
    return printf_string(
        "1\n0\nmin_az=%f\nmax_az=%f\nmin_el=%f\nmax_el=%f\nsouth_zero=0\nrot_type=Az\ndone\n",
        info.limits.min, info.limits.max, 0.0, 90.0);
  return printf_string(
      "dump_state:\nrotctld Protocol Ver: 1\nRotor Model: 0\nMinimum Azimuth: %f\n"
      "Maximum Azimuth: %f\nMinimum Elevation: %f\nMaximum Elevation: %f\nSouth Zero: 0\n"
      "rot_type=Az\ndone\nRPRT 0\n",
      info.limits.min, info.limits.max, 0.0, 90.0);
}

// ---------------------------------------------------------------- the rotor

AzimuthRotor::AzimuthRotor(RotorPort& port, const AzimuthConstants& constants)
    : port_(port), k_(constants), limits_(azimuth_limits(constants)) {}

// Works in an order that leaves the latch alone until all is known: first the direction between
// the stops, then the control number, then whether a control is present, and only then the write.
// Each failure returns with its own result, which handle_set_pos() turns into an answer and a log
// line.
AzimuthRotor::Move AzimuthRotor::move_to(double azimuth) {
  Move m;
  const std::optional<double> direction = direction_within_stops(limits_, azimuth);
  if (!direction) {
    m.result = Move::Result::kBeyondStops;
    return m;
  }
  m.direction = *direction;
  // Odd azimuth constants can make the arithmetic raise a RunError; it is caught here so that the
  // fault costs one request and not the daemon.
  try {
    // The corrected direction: the asked azimuth with a direction correction of 0.
    m.control_number = control_number(k_, Real(*direction) + Real(0));
    m.control_value = control_value(m.control_number);
  } catch (const RunError& e) {
    m.result = Move::Result::kFault;
    m.fault = e.code;
    return m;
  }
  // The card is selected before the control-present line is read, and a 0 there ends the move with
  // nothing written.
  port_.select_card(kDirectionCard);
  if (port_.read_control_present() == 0) {
    m.result = Move::Result::kNoControl;
    return m;
  }
  // Only the low 8 bits reach the card's latch.
  port_.strobed_write(kDirectionCard, static_cast<std::int16_t>(m.control_value));
  m.result = Move::Result::kSent;
  return m;
}

bool AzimuthRotor::control_ready() { return port_.read_control_ready() == 1; }

// Runs one sweep on the direction card. The control has answered when the text gathered is exactly
// "AZ"; a sweep that wrote no value at all counts as inhibited, which the caller treats as a pause
// and not as a failed sweep.
AzimuthRotor::Detection AzimuthRotor::detection_round() {
  Detection d;
  std::string text;
  port_.select_card(kDirectionCard);
  d.values_written = port_.detection_sweep(kDirectionCard, text);
  d.answered = text == "AZ";
  d.inhibited = d.values_written == 0;
  return d;
}

// ---------------------------------------------------------------- clock

namespace {
// CLOCK_MONOTONIC does not jump when the date is set, so waits and poll times stay right.
double monotonic_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

timespec to_timespec(double seconds) {
  // An overdue time becomes 0, because ppoll and nanosleep reject negative values.
  if (seconds < 0) seconds = 0;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // Keeps rounding from giving a full second of nanoseconds, which the system calls would reject
  // too.
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  return ts;
}
}  // namespace

// A warp below 1 is raised to 1: the clock may run faster than real time but not slower. now()
// counts from this moment.
DaemonClock::DaemonClock(double warp) : warp_(warp < 1.0 ? 1.0 : warp), start_(monotonic_seconds()) {}

// Clock seconds, not real ones: at warp 10 one real second adds 10.
double DaemonClock::now() { return (monotonic_seconds() - start_) * warp_; }

void DaemonClock::sleep_ms(unsigned ms) {
  // The end is fixed once in real time, so interrupted waits don't add up. At warp 10, 1000 ms of
  // clock time take 100 ms.
  const double end = monotonic_seconds() + static_cast<double>(ms) / 1000.0 / warp_;
  for (;;) {
    const double left = end - monotonic_seconds();
    if (stop_fd_ >= 0) {
      // The sleep waits on the stop descriptor as well, and looks at it once even when the time is
      // already up. The signal is left unread, so that whoever catches StopRequested can still
      // read and name it.
      pollfd p{stop_fd_, POLLIN, 0};
      const timespec ts = to_timespec(left);
      const int r = ::ppoll(&p, 1, &ts, nullptr);
      if (r > 0) throw StopRequested{};
      if (r < 0 && errno == EINTR) continue;
      return;
    }
    if (left <= 0) return;
    const timespec ts = to_timespec(left);
    if (::nanosleep(&ts, nullptr) == 0) return;
  }
}

// ---------------------------------------------------------------- daemon

namespace {

// Answers a client may leave unread before it is dropped; without a bound, one that sends and
// doesn't read would use up memory.
constexpr std::size_t kMaxPendingOutput = 256 * 1024;
constexpr std::size_t kReadChunk = 4096;

// One connection. An fd of -1 marks a client that drop() has closed but serve() has not yet taken
// off the list.
struct Client {
  int fd = -1;
  int id = 0;
  std::string peer;
  std::string input;        // the line being received
  bool discarding = false;  // the rest of an over-long line is being dropped
  std::string output;       // answers not yet sent
  bool closing = false;     // close once the answers are out (q)
};

// The numeric flags keep this from asking a name server, which could hold up the loop. IPv6
// addresses get brackets, as in "[::1]:4533", to set the port apart.
std::string address_text(const sockaddr* sa, socklen_t len) {
  char host[NI_MAXHOST] = "?";
  char serv[NI_MAXSERV] = "?";
  ::getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
  if (sa->sa_family == AF_INET6) return std::string("[") + host + "]:" + serv;
  return std::string(host) + ":" + serv;
}

bool is_loopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

// Owns the listening socket, the reserve descriptor and the clients, and holds the state of the
// one move being watched, shared by all clients. The signal descriptor belongs to run_daemon(),
// and env with its port and clock must outlive this object.
class Daemon {
 public:
  Daemon(DaemonEnvironment& env, int signal_fd)
      : env_(env), clock_(*env.clock), rotor_(*env.port, env.station.constants), signal_fd_(signal_fd) {
    info_.limits = rotor_.limits();
    info_.info = "Ham Rotor Interface on " + port_set_name(env.port->port_set()) + ", " +
                 env.backend_label;
  }
  ~Daemon() {
    // Matters when the daemon ends before or in the middle of serve(); descriptors already closed
    // are -1 and are passed over.
    for (Client& c : clients_)
      if (c.fd >= 0) ::close(c.fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (spare_fd_ >= 0) ::close(spare_fd_);
  }

  bool listen_on(const std::string& address, std::uint16_t port);
  // false when a stop signal ended the wait.
  bool wait_for_detection();
  void serve();

 private:
  // ppoll waits in real time while next_poll_ is in clock time: 5 clock seconds at warp 10 are
  // half a real second.
  double clock_seconds_to_real(double s) const { return s / clock_.warp(); }
  bool stop_signal_pending();
  void accept_clients();
  void read_from(Client& c);
  void handle_line(Client& c, std::string_view line);
  void handle_set_pos(Client& c, const Command& cmd);
  void flush(Client& c);
  void drop(Client& c, const char* why);
  void poll_move();

  DaemonEnvironment& env_;
  DaemonClock& clock_;
  AzimuthRotor rotor_;
  RotorInfo info_;
  int signal_fd_;
  int listen_fd_ = -1;
  // A descriptor kept in reserve: when the process runs out of descriptors,
  // it is given up for a moment so that a waiting connection can be taken
  // and closed instead of staying in the queue (and the poll loop spinning).
  int spare_fd_ = -1;
  // A list, so that erasing one client leaves references to the others valid.
  std::list<Client> clients_;
  int next_client_id_ = 1;
  bool stopping_ = false;

  // The move being watched: its target and the time of the next poll.
  double last_azimuth_ = 0;
  bool moving_ = false;
  double move_azimuth_ = 0;
  std::int32_t move_value_ = 0;
  // In seconds of clock_, and meaningful only while moving_ is set.
  double next_poll_ = 0;
};

// Tries the addresses the name resolves to in turn and keeps the first that can be bound; false,
// with the reason logged, when none can.
bool Daemon::listen_on(const std::string& address, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) {
    log_line("cannot listen on %s: %s", address.c_str(), ::gai_strerror(gai));
    return false;
  }
  int last_error = 0;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    // Non-blocking, because accept_clients() accepts until the queue is empty and must not wait
    // there.
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            ai->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    // Lets a restarted daemon bind its port while old connections still linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
      last_error = errno;
      ::close(fd);
      continue;
    }
    listen_fd_ = fd;
    // A duplicate of the listening socket serves as the reserve: its only use is to hold a
    // descriptor number.
    spare_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // The address is asked back from the socket, so that with port 0 the log names the port the
    // kernel chose.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    log_line("listening on %s", address_text(reinterpret_cast<sockaddr*>(&bound), len).c_str());
    if (!is_loopback(reinterpret_cast<sockaddr*>(&bound)))
      log_line("warning: %s is not a loopback address: whoever reaches it can turn the antenna",
               address.c_str());
    break;
  }
  ::freeaddrinfo(found);
  if (listen_fd_ < 0) {
    log_line("cannot listen on %s port %u: %s", address.c_str(), static_cast<unsigned>(port),
             std::strerror(last_error));
    return false;
  }
  return true;
}

// Doesn't block: false when no signal waits. Reading takes the signal off the queue, so a true
// result must be acted on by the caller.
bool Daemon::stop_signal_pending() {
  signalfd_siginfo si{};
  const ssize_t n = ::read(signal_fd_, &si, sizeof si);
  if (n != static_cast<ssize_t>(sizeof si)) return false;
  log_line("stopping on %s", si.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM");
  return true;
}

// Repeats detection sweeps without limit until the control answers or a stop signal comes. The
// signal is looked for before each round, and a sleep on the clock breaks off with StopRequested.
bool Daemon::wait_for_detection() {
  log_line("waiting for the automatic azimuth control to answer a detection sweep on %s",
           port_set_name(env_.port->port_set()).c_str());
  int sweeps = 0;
  bool inhibit_told = false;
  try {
    for (;;) {
      if (stop_signal_pending()) return false;
      const AzimuthRotor::Detection d = rotor_.detection_round();
      if (d.answered) {
        // The count includes control number 0, so the last value written is one less: 43 values
        // end at number 42.
        log_line("the automatic azimuth control answered at control number %d", d.values_written - 1);
        return true;
      }
      if (d.inhibited) {
        // Logged once for each stretch of inhibit; a sweep that runs clears the flag, so that a
        // later stretch is told again.
        if (!inhibit_told) log_line("sweep inhibit is on: waiting for it to clear");
        inhibit_told = true;
        clock_.sleep_ms(kInhibitPauseMs);
        continue;
      }
      inhibit_told = false;
      ++sweeps;
      log_line("detection sweep %d: no answer to control numbers 0..255; switch on the "
               "automatic azimuth control",
               sweeps);
    }
  } catch (const StopRequested&) {
    // The sleep broke off without reading the signal, so this call also takes it off the queue.
    stop_signal_pending();  // names the signal
    return false;
  }
}

// Each turn rebuilds the poll list: slot 0 is the signal descriptor, slot 1 the listener, and the
// clients follow from slot 2 in list order. The code below relies on that order.
void Daemon::serve() {
  std::vector<pollfd> fds;
  while (!stopping_) {
    fds.clear();
    fds.push_back({signal_fd_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const Client& c : clients_) {
      // After q nothing more is read; errors and hang-ups are reported even with no events asked
      // for.
      short events = c.closing ? 0 : POLLIN;
      // POLLOUT is asked for only with answers waiting, since a socket with room is ready at once
      // and the loop would spin.
      if (!c.output.empty()) events |= POLLOUT;
      fds.push_back({c.fd, events, 0});
    }
    timespec timeout{};
    // Without a move to watch there is no timeout and the daemon sleeps until a descriptor wakes
    // it. An overdue poll gives a timeout of 0.
    const timespec* timeout_ptr = nullptr;
    if (moving_) {
      timeout = to_timespec(clock_seconds_to_real(next_poll_ - clock_.now()));
      timeout_ptr = &timeout;
    }
    const int r = ::ppoll(fds.data(), fds.size(), timeout_ptr, nullptr);
    // An interrupted wait is no failure: the revents are still 0, so the turn passes with nothing
    // to read.
    if (r < 0 && errno != EINTR) {
      log_line("poll failed: %s", std::strerror(errno));
      return;
    }
    if (fds[0].revents & POLLIN) {
      if (stop_signal_pending()) {
        stopping_ = true;
        break;
      }
    }
    if (moving_ && clock_.now() >= next_poll_) poll_move();

    // Clients first (their descriptors were listed in this order), then new ones.
    std::size_t i = 2;
    for (auto it = clients_.begin(); it != clients_.end() && i < fds.size(); ++i) {
      Client& c = *it;
      const short re = fds[i].revents;
      // Input comes before hang-up, so commands sent just before the peer closed are still read;
      // the end of the stream shows up in a later recv.
      if (re & POLLIN)
        read_from(c);
      else if (re & (POLLERR | POLLHUP | POLLNVAL))
        drop(c, "disconnected");
      // Sent in the same turn, so an answer doesn't have to wait for another poll.
      if (c.fd >= 0 && !c.output.empty()) flush(c);
      if (c.fd >= 0 && c.closing && c.output.empty()) drop(c, "closed the connection (q)");
      // Erasing is left to this place, since drop() is called while c is in use. The continue
      // still runs ++i, which keeps slot and client in step.
      if (c.fd < 0) {
        it = clients_.erase(it);
        continue;
      }
      ++it;
    }
    // Last, because a new client has no slot in this turn's list.
    if (fds[1].revents & POLLIN) accept_clients();
  }
  // One attempt to send what is waiting; what a full socket won't take is lost, so a slow client
  // can't delay the stop.
  for (Client& c : clients_) {
    flush(c);
    drop(c, "closed: the daemon stops");
  }
  clients_.clear();
  ::close(listen_fd_);
  // Keeps the destructor from closing the same number again.
  listen_fd_ = -1;
}

void Daemon::drop(Client& c, const char* why) {
  // A second call does nothing, so a client's end is logged once.
  if (c.fd < 0) return;
  ::shutdown(c.fd, SHUT_RDWR);
  ::close(c.fd);
  c.fd = -1;
  log_line("client %d (%s) %s", c.id, c.peer.c_str(), why);
}

// Takes connections until the queue is empty, which shows as EAGAIN.
void Daemon::accept_clients() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // The peer gave up while queued, or a signal came in: others may still be waiting.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && spare_fd_ >= 0) {
        // Kept for the log line, as close() and accept4() may change errno.
        const int err = errno;
        ::close(spare_fd_);
        spare_fd_ = -1;
        len = sizeof peer;
        const int refused = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len,
                                      SOCK_CLOEXEC);
        if (refused >= 0) {
          log_line("connection from %s refused: %s",
                   address_text(reinterpret_cast<sockaddr*>(&peer), len).c_str(),
                   std::strerror(err));
          ::close(refused);
        }
        spare_fd_ = ::fcntl(listen_fd_, F_DUPFD_CLOEXEC, 0);
        // One connection was turned away, so the next in the queue is tried; if none could be
        // taken even with the freed descriptor, the loop ends to avoid spinning.
        if (refused >= 0) continue;
        return;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        log_line("cannot accept a connection: %s", std::strerror(errno));
      return;
    }
    const std::string who = address_text(reinterpret_cast<sockaddr*>(&peer), len);
    // Accepted and closed at once, because a connection left in the queue would keep the listener
    // readable and wake the loop again and again.
    if (clients_.size() >= kMaxClients) {
      log_line("connection from %s refused: %zu clients are connected already", who.c_str(),
               clients_.size());
      ::close(fd);
      continue;
    }
    // Answers are a few bytes long; without this Nagle's algorithm could hold one back until the
    // client has acknowledged the one before.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Client c;
    c.fd = fd;
    // Counts on and is not handed back, so a log line's number stays with one connection.
    c.id = next_client_id_++;
    c.peer = who;
    log_line("client %d connected from %s", c.id, who.c_str());
    clients_.push_back(std::move(c));
  }
}

// Receives at most one chunk per turn, so that a busy client can't shut out the others, and runs
// the lines completed in it. The start of an unfinished line waits in c.input for the next chunk.
void Daemon::read_from(Client& c) {
  char buf[kReadChunk];
  const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    const std::string why = std::string("disconnected: ") + std::strerror(errno);
    drop(c, why.c_str());
    return;
  }
  // The peer has closed: a last line without its newline is not run.
  if (n == 0) {
    drop(c, "disconnected");
    return;
  }
  std::string_view data(buf, static_cast<std::size_t>(n));
  // Stops at a q: commands after it in the same chunk are left alone.
  while (!data.empty() && !c.closing && c.fd >= 0) {
    const std::size_t nl = data.find('\n');
    const std::string_view part = data.substr(0, nl);
    // A '\r' at the end of what has come of the line belongs to its "\r\n" end.
    std::size_t length = c.input.size() + part.size();
    // The '\r' may be the last byte of this part or, when the '\n' opens a new chunk, the last
    // byte already in c.input. Not counting it lets a line of exactly kMaxLineLength bytes pass
    // with either ending.
    if (part.empty() ? !c.input.empty() && c.input.back() == '\r' : part.back() == '\r') --length;
    // The over-long line has had its answer already; its rest is skipped up to the newline, and
    // normal reading resumes after that.
    if (c.discarding) {
      if (nl == std::string_view::npos) return;
      c.discarding = false;
    } else if (length > kMaxLineLength) {
      log_line("client %d (%s): line longer than %zu bytes dropped", c.id, c.peer.c_str(),
               kMaxLineLength);
      c.input.clear();
      // An empty Command has no separator or name, so the answer is the bare RPRT line.
      c.output += format_report(Command{}, kRprtInvalid);
      // If the newline is already here the line is over, and there is nothing left to skip.
      c.discarding = nl == std::string_view::npos;
    } else if (nl == std::string_view::npos) {
      c.input.append(part);
    } else {
      c.input.append(part);
      std::string line = std::move(c.input);
      // A moved-from string has no certain content, so it is emptied before the next line is
      // gathered.
      c.input.clear();
      handle_line(c, line);
    }
    if (nl == std::string_view::npos) break;
    data.remove_prefix(nl + 1);
  }
  // Checked once the whole chunk is answered, and it counts what earlier turns could not send.
  if (c.output.size() > kMaxPendingOutput) {
    drop(c, "does not read its answers: closed");
  }
}

// Runs one line and appends the answer to c.output; sending is left to serve(). Blank lines and q
// get no answer.
void Daemon::handle_line(Client& c, std::string_view line) {
  const Command cmd = parse_command(line);
  switch (cmd.kind) {
    case Command::Kind::kEmpty:
      return;
    case Command::Kind::kQuit:
      // The connection stays open until serve() finds the output empty, so answers to earlier
      // commands still go out.
      c.closing = true;
      return;
    case Command::Kind::kInvalid:
      log_line("client %d: not understood: \"%s\"", c.id, loggable(line).c_str());
      c.output += format_report(cmd, kRprtInvalid);
      return;
    case Command::Kind::kSetPos:
      handle_set_pos(c, cmd);
      return;
    case Command::Kind::kGetPos:
      // The answer is the azimuth of the last move sent, or 0 before the first; it is not a
      // measured position.
      c.output += format_get_pos(cmd, last_azimuth_, 0.0);
      return;
    case Command::Kind::kStop:
      // Ends the watch only: nothing is written to the card here. The answer is OK with or without
      // a move under way.
      if (moving_) {
        log_line("stop (client %d): the move to %.2f degrees is no longer watched", c.id,
                 move_azimuth_);
        moving_ = false;
      }
      c.output += format_report(cmd, kRprtOk);
      return;
    case Command::Kind::kGetInfo:
      c.output += format_get_info(cmd, info_);
      return;
    case Command::Kind::kDumpCaps:
      c.output += format_dump_caps(cmd, info_);
      return;
    case Command::Kind::kDumpState:
      c.output += format_dump_state(cmd, info_);
      return;
  }
}

// Sends the move and starts the watch. Only a move that was sent changes the state below: after a
// refusal the earlier move stays watched and get_pos answers as before. The elevation is parsed
// but not used.
void Daemon::handle_set_pos(Client& c, const Command& cmd) {
  const AzimuthRotor::Move m = rotor_.move_to(cmd.azimuth);
  switch (m.result) {
    case AzimuthRotor::Move::Result::kBeyondStops:
      log_line("client %d: azimuth %.2f is beyond the turning stops (%.2f .. %.2f): refused",
               c.id, cmd.azimuth, info_.limits.min, info_.limits.max);
      c.output += format_report(cmd, kRprtInvalid);
      return;
    case AzimuthRotor::Move::Result::kFault:
      log_line("fault: %s (run-time error %d) forming the control number of %.2f degrees: "
               "nothing sent; check the azimuth constants",
               fault_text(m.fault), m.fault, cmd.azimuth);
      c.output += format_report(cmd, kRprtInvalid);
      return;
    case AzimuthRotor::Move::Result::kNoControl:
      log_line("fault: control present reads 0 (no interface answering): the move to %.2f "
               "degrees was not sent",
               cmd.azimuth);
      c.output += format_report(cmd, kRprtIo);
      return;
    case AzimuthRotor::Move::Result::kSent:
      break;
  }
  // Put together before move_azimuth_ is overwritten below, as it names the earlier target.
  const std::string replaces =
      moving_ ? printf_string(", replacing the move to %.2f", move_azimuth_) : std::string();
  // The hexadecimal figure is the low byte alone: a control value of 300 is logged as 300 (0x2c).
  log_line("move to %.2f degrees (client %d): control number %.1Lf, sent %d (0x%02x)%s",
           cmd.azimuth, c.id, m.control_number.value(), static_cast<int>(m.control_value),
           static_cast<unsigned>(m.control_value & 0xFF), replaces.c_str());
  // The azimuth as asked, not the direction sent: with stops 180 .. 540 a request for 90 sends
  // 450, yet the client reads 90 back.
  last_azimuth_ = cmd.azimuth;
  moving_ = true;
  move_azimuth_ = cmd.azimuth;
  move_value_ = m.control_value;
  // The first look at control ready comes one interval after the write.
  next_poll_ = clock_.now() + kPollIntervalMs / 1000.0;
  c.output += format_report(cmd, kRprtOk);
}

// Reads control ready once. When it is set, clearing moving_ also takes the timeout out of the
// poll loop.
void Daemon::poll_move() {
  if (rotor_.control_ready()) {
    log_line("move to %.2f degrees done: control ready (%d sent)", move_azimuth_,
             static_cast<int>(move_value_));
    moving_ = false;
    return;
  }
  // Counting from the planned time keeps the polls evenly spaced. If the loop was held up past the
  // next one too, the missed polls are skipped and not made up in a burst.
  next_poll_ += kPollIntervalMs / 1000.0;
  const double now = clock_.now();
  if (next_poll_ <= now) next_poll_ = now + kPollIntervalMs / 1000.0;
}

// Sends until the output is empty or the socket is full; the rest stays in c.output, and serve()
// then asks for POLLOUT.
void Daemon::flush(Client& c) {
  while (c.fd >= 0 && !c.output.empty()) {
    const ssize_t n = ::send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      // MSG_NOSIGNAL makes a vanished peer an error from send() here, not a SIGPIPE.
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      c.output.clear();  // the peer is gone; the next read says so
      return;
    }
    // send() may take only part of the answers; just that part is removed.
    c.output.erase(0, static_cast<std::size_t>(n));
  }
}

}  // namespace

int run_daemon(DaemonEnvironment& env) {
  // The signals are blocked before the descriptor exists, because their default action would end
  // the process; blocked, they wait until stop_signal_pending() reads them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signal_fd = ::signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signal_fd < 0) {
    log_line("cannot watch for stop signals: %s", std::strerror(errno));
    return 1;
  }
  // From here on a sleep on this clock ends with StopRequested when a signal arrives.
  env.clock->set_stop_fd(signal_fd);

  int code = 0;
  {
    // The inner block destroys the daemon, and with it its sockets, before the signal descriptor
    // it uses is closed.
    Daemon daemon(env, signal_fd);
    // Listening starts before detection, so an address that can't be used is known at once, and
    // clients that connect early wait in the queue until serve() takes them.
    if (!daemon.listen_on(env.options.address, env.options.port)) {
      code = 1;
    } else if (daemon.wait_for_detection()) {
      log_line("serving Hamlib clients");
      daemon.serve();
    }
  }
  // Cleared before the close, so that a later sleep doesn't wait on a number that is closed or in
  // other use.
  env.clock->set_stop_fd(-1);
  ::close(signal_fd);
  if (code == 0) log_line("stopped");
  return code;
}

// ---------------------------------------------------------------- program

int daemon_main(int argc, char** argv) {
  // Exit codes: 2 for a bad command line, bad port settings or a failing port, 1 for station files
  // that can't be loaded, otherwise what run_daemon() returns.
  DaemonOptions options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", kProgramName, e.what(), usage_text().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("hri-rotctld 1.0 (rotctld protocol 1)");
    return 0;
  }

  PortSettings settings;
  try {
    settings = parse_port_settings([](const char* var) -> const char* { return std::getenv(var); });
  } catch (const SettingsError& e) {
    log_line("%s", e.what());
    return 2;
  }

  std::string error;
  // Read before the back end is opened, so a missing or short file ends the start without touching
  // the port.
  std::optional<StationFiles> station = load_station_files(options.dir, error);
  if (!station) {
    log_line("%s", error.c_str());
    return 1;
  }

  // Only the simulator may run faster than real time; with real hardware the pauses must last as
  // long as they say.
  DaemonClock clock(settings.backend == PortSettings::Backend::kSim ? settings.sim.timewarp : 1.0);
  try {
    // The order of declaration matters: the trace wraps the back end and the port uses whichever
    // of the two io names, so they must be destroyed in reverse.
    std::unique_ptr<PortIo> backend = open_backend(settings, clock);
    std::unique_ptr<TracingPortIo> tracing;
    if (settings.trace_path)
      tracing = open_trace(*settings.trace_path, *backend, clock, TracingPortIo::Flush::kEveryLine);
    PortIo& io = tracing ? static_cast<PortIo&>(*tracing) : *backend;
    // The port's pauses go through the clock, which is how a stop signal can break into a
    // detection sweep.
    RotorPort port(io, [&clock](unsigned ms) { clock.sleep_ms(ms); });
    port.choose_port_set(station->setup.lpt_number);

    // Holds pointers to the port and the clock, both locals here; they stay valid because
    // run_daemon() returns before they are destroyed.
    DaemonEnvironment env;
    env.options = options;
    env.station = *station;
    env.port = &port;
    env.clock = &clock;
    env.backend_label = backend_label(settings.backend);
    log_line("station files from %s: lpt_number %d, stops %.2f .. %.2f degrees; %s",
             options.dir.c_str(), static_cast<int>(station->setup.lpt_number),
             azimuth_limits(station->constants).min, azimuth_limits(station->constants).max,
             env.backend_label.c_str());
    return run_daemon(env);
  } catch (const PortFailure& e) {
    // Has its own handler so that a port failure is logged in its own words, without "internal
    // error" in front.
    log_line("%s", e.what());
    return 2;
  } catch (const std::exception& e) {
    log_line("internal error: %s", e.what());
    return 2;
  }
}

}  // namespace hri::rotctld
