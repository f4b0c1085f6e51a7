// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/protocol.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/version.h"

namespace hri::rotctld {

namespace {

// Splits a line of the rotctld protocol into commands and writes the answers as text. parse_line
// cuts the line with Words, looks each command word up in kCommands and converts the arguments by
// the type of its entry. The Command it fills carries the separator, by which the format functions
// choose between the plain answer and the extended one. Nothing is kept between calls: the answers
// are built from the Command and the values passed in.
std::string printf_string(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The result holds at most 511 characters; vsnprintf cuts off what goes beyond.
std::string printf_string(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

enum class Args { kNone, kReals, kIntegers };

struct CommandEntry {
  std::string_view short_name;  // one character, or empty: long name only
  const char* long_name;
  Command::Kind kind;
  // At most 2: parse_line keeps the converted values in an array of two.
  int arguments;
  Args type;
};

// The commands this daemon knows, by Hamlib's letters and names.
constexpr CommandEntry kCommands[] = {
    {"P", "set_pos", Command::Kind::kSetPos, 2, Args::kReals},
    {"p", "get_pos", Command::Kind::kGetPos, 0, Args::kNone},
    {"S", "stop", Command::Kind::kStop, 0, Args::kNone},
    {"K", "park", Command::Kind::kPark, 0, Args::kNone},
    {"M", "move", Command::Kind::kMove, 2, Args::kIntegers},
    {"R", "reset", Command::Kind::kReset, 1, Args::kIntegers},
    {"_", "get_info", Command::Kind::kGetInfo, 0, Args::kNone},
    {"s", "get_status", Command::Kind::kGetStatus, 0, Args::kNone},
    {"1", "dump_caps", Command::Kind::kDumpCaps, 0, Args::kNone},
    {"", "dump_state", Command::Kind::kDumpState, 0, Args::kNone},
    {"q", "quit", Command::Kind::kQuit, 0, Args::kNone},
    {"Q", "quit", Command::Kind::kQuit, 0, Args::kNone},
};

const CommandEntry* find_command(std::string_view word) {
  for (const CommandEntry& entry : kCommands) {
    // A backslash with something after it selects the long name, so "get_pos" without one matches
    // nothing. "\quit" is refused on purpose: quit is reached by its letters only. dump_state has
    // an empty short name, which must not match any word.
    const bool match = word.size() > 1 && word.front() == '\\'
                           ? word.substr(1) == entry.long_name && entry.kind != Command::Kind::kQuit
                           : !entry.short_name.empty() && word == entry.short_name;
    if (match) return &entry;
  }
  return nullptr;
}

bool is_separator_prefix(char c) { return c == '+' || c == ';' || c == '|' || c == ','; }

// Stricter than parse_number: "12.5" fails because from_chars stops at the point. The plus sign is
// removed first since from_chars doesn't accept one. value is written only on success.
bool parse_integer(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long n = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || p != end) return false;
  value = static_cast<double>(n);
  return true;
}

// The words of a line (separated by spaces and tabs), one at a time.
class Words {
 public:
  // Only views are kept and handed out, so the text of the line must outlive this object and its
  // words.
  explicit Words(std::string_view s) : rest_(s) {}
  // The next word, or false at the end of the line.
  bool next(std::string_view& word) {
    std::size_t i = 0;
    while (i < rest_.size() && (rest_[i] == ' ' || rest_[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < rest_.size() && rest_[i] != ' ' && rest_[i] != '\t') ++i;
    word = rest_.substr(start, i - start);
    rest_.remove_prefix(i);
    // Blanks at the end of the line leave an empty word, which is how the end is told.
    return !word.empty();
  }

 private:
  std::string_view rest_;
};

// A number as printf's "%.2f" writes it (the daemon's numeric locale is
// always "C"), without printf's machinery on the path of every poll.
void append_fixed2(std::string& out, double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (ec == std::errc()) {
    out.append(buf, end);
  } else {
    out += printf_string("%.2f", value);  // wider than buf: far beyond any direction
  }
}

void append_integer(std::string& out, int value) {
  char buf[16];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // ec needs no test: a 32-bit int takes at most 11 characters, sign included.
  out.append(buf, end);
}

}  // namespace

// value counts only when the result is true: "12x" stores 12 before the end test fails. from_chars
// also reads "inf" and "nan", which isfinite turns away.
bool parse_number(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // A copy, because the comma is overwritten in place: "180,00" becomes "180.00". from_chars
  // expects a point whatever the locale.
  std::string s(text);
  // One decimal comma stands for the point (never both, never two).
  const std::size_t comma = s.find(',');
  if (comma != std::string::npos) {
    if (s.find(',', comma + 1) != std::string::npos || s.find('.') != std::string::npos)
      return false;
    s[comma] = '.';
  }
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, value);
  return ec == std::errc() && p == end && std::isfinite(value);
}

void parse_line(std::string_view line, std::vector<Command>& commands) {
  commands.clear();
  Words words(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
  std::string_view head;
  while (words.next(head)) {
    Command c;
    // Invalid until every argument has been read and converted; only then does the entry's kind
    // replace it.
    c.kind = Command::Kind::kInvalid;
    // The prefix holds for this command alone, as each turn starts with a fresh Command. A lone
    // "+" is left as it is and ends up as an unknown word.
    if (head.size() > 1 && is_separator_prefix(head.front())) {
      c.separator = head.front() == '+' ? '\n' : head.front();
      head.remove_prefix(1);
    }
    const CommandEntry* entry = find_command(head);
    if (entry == nullptr) {
      // Where an unknown word ends, and so where the next command starts,
      // can't be told: the rest of the line goes with it.
      commands.push_back(std::move(c));
      break;
    }
    // Set before the arguments are checked, so that a malformed command still gets its header in
    // the extended answer. An unknown word has no name and is answered by the bare RPRT line.
    c.name = entry->long_name;
    int given = 0;
    double values[2] = {0, 0};
    bool ok = true;
    // The count is tested before a word is taken, so the word after the last argument stays for
    // the next command: "P 180 45 p" gives set_pos, then get_pos. A bad argument doesn't stop the
    // loop; in "P x 45 p" both words are used up and p is still read as a command.
    for (std::string_view word; given < entry->arguments && words.next(word); ++given) {
      if (given > 0) c.args += ' ';
      c.args += word;
      if (entry->type == Args::kReals && !parse_number(word, values[given])) ok = false;
      if (entry->type == Args::kIntegers && !parse_integer(word, values[given])) ok = false;
    }
    // "P 180" ends with given at 1 instead of 2 and stays invalid.
    if (ok && given == entry->arguments) {
      c.kind = entry->kind;
      c.azimuth = values[0];
      c.elevation = values[1];
    }
    commands.push_back(std::move(c));
  }
}

std::vector<Command> parse_line(std::string_view line) {
  std::vector<Command> commands;
  parse_line(line, commands);
  return commands;
}

// The whole line is parsed, and commands after the first are dropped.
Command parse_command(std::string_view line) {
  std::vector<Command> commands = parse_line(line);
  return commands.empty() ? Command{} : commands.front();
}

// For "+P 180 45" with code 0 the answer is "set_pos: 180 45", a newline, then "RPRT 0". With ';'
// as prefix the semicolon takes the place of that first newline; the last character is a newline
// in either case.
std::string format_report(const Command& c, int code) {
  std::string out;
  if (c.separator != 0 && !c.name.empty()) {
    out = c.name + ":";
    if (!c.args.empty()) out += " " + c.args;
    out += c.separator;
  }
  out += "RPRT ";
  append_integer(out, code);
  out += '\n';
  return out;
}

std::string format_get_pos(const Command& c, double azimuth, double elevation) {
  std::string out;
  // The plain form is two bare lines, azimuth first, with no RPRT line after them.
  if (c.separator == 0) {
    append_fixed2(out, azimuth);
    out += '\n';
    append_fixed2(out, elevation);
    out += '\n';
    return out;
  }
  out = "get_pos:";
  out += c.separator;
  out += "Azimuth: ";
  append_fixed2(out, azimuth);
  out += c.separator;
  out += "Elevation: ";
  append_fixed2(out, elevation);
  out += c.separator;
  out += "RPRT 0\n";
  return out;
}

std::string format_get_status(const Command& c, bool moving) {
  // Hamlib's flag names, each followed by a space.
  const std::string flags = moving ? "MOVING MOVING_AZ " : "";
  // At rest the plain answer is an empty line, so the client still has a line to read.
  if (c.separator == 0) return flags + "\n";
  return "get_status:" + std::string(1, c.separator) + "Status flags: " + flags + c.separator +
         "RPRT 0\n";
}

std::string format_get_info(const Command& c, const RotorInfo& info) {
  if (c.separator == 0) return info.info + "\n";
  return "get_info:" + std::string(1, c.separator) + "Info: " + info.info + c.separator +
         "RPRT 0\n";
}

std::string format_dump_caps(const Command& c, const RotorInfo& info) {
  // The separator affects only the header here: the body keeps its newlines, and RPRT 0 closes the
  // plain form too.
  std::string out = c.separator != 0 ? "dump_caps:" + std::string(1, c.separator) : "";
  out +=
      "Caps dump for model:\t0\n"
      "Model name:\t\tHam Rotor Interface\n"
      "Mfg name:\t\thri-rotctld\n"
      "Backend version:\t";
  out += kVersion;
  out +=
      "\n"
      "Backend copyright:\tsee hri-rotctld(1)\n"
      "Backend status:\t\tStable\n"
      "Rot type:\t\tAzimuth\n"
      "Port type:\t\tParallel\n"
      "Status flags: MOVING MOVING_AZ \n";
  out += printf_string("Min Azimuth:\t\t%.2f\nMax Azimuth:\t\t%.2f\n", info.limits.min,
                       info.limits.max);
  out += printf_string("Min Elevation:\t\t%.2f\nMax Elevation:\t\t%.2f\n", kMinElevation,
                       kMaxElevation);
  out +=
      "Can set Position:\tY\n"
      "Can get Position:\tY\n"
      "Can Stop:\t\tY\n"
      "Can Park:\t\tN\n"
      "Can Reset:\t\tN\n"
      "Can Move:\t\tN\n"
      "Can get Info:\t\tY\n"
      "Can get Status:\t\tY\n"
      "RPRT 0\n";
  return out;
}

std::string format_dump_state(const Command& c, const RotorInfo& info) {
  const double min_az = info.limits.min, max_az = info.limits.max;
  // The plain form ends with "done" and has no RPRT line. %f writes six decimals, so 90 goes out
  // as 90.000000.
  if (c.separator == 0)
    return printf_string(
        "1\n0\nmin_az=%f\nmax_az=%f\nmin_el=%f\nmax_el=%f\nsouth_zero=0\nrot_type=Az\ndone\n",
        min_az, max_az, kMinElevation, kMaxElevation);
  const char s = c.separator;
  // The arguments follow the format strictly: each s fills one %c, three before the first number,
  // one after each of the four numbers, and three more for the closing fields.
  return printf_string(
      "dump_state:%crotctld Protocol Ver: 1%cRotor Model: 0%cMinimum Azimuth: %f%c"
      "Maximum Azimuth: %f%cMinimum Elevation: %f%cMaximum Elevation: %f%cSouth Zero: 0%c"
      "rot_type=Az%cdone%cRPRT 0\n",
      s, s, s, min_az, s, max_az, s, kMinElevation, s, kMaxElevation, s, s, s, s);
}

}  // namespace hri::rotctld
