// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/options.h"

#include <charconv>

#include "base/command_line.h"

namespace hri::rotctld {

// Turns the program's arguments into a checked DaemonOptions, and holds the help text.
// parse_options passes the words and the kOptions table to the shared command-line reader, then
// copies each option found into its field by the id from that table, the port by way of
// parse_port. The reader's own errors are reworded by usage_error, so that a bad command line
// leaves here as UsageError with a text fit to print.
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

namespace {

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned, and
// "4533x" stops short of the end. 70000 parses but fails the range test, which has to come before
// the narrowing cast.
std::uint16_t parse_port(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end || value > 65535)
    throw UsageError("invalid port '" + text + "': give a number from 0 to 65535");
  return static_cast<std::uint16_t>(value);
}

enum Option { kAddress, kPort, kDir, kHelp, kVersionOption };

constexpr CommandLineOption kOptions[] = {
    {kAddress, "listen-addr", 'T', true},
    {kPort, "port", 't', true},
    {kDir, "dir", 0, true},
    {kHelp, "help", 'h'},
    {kVersionOption, "version", 'V'},
};

UsageError usage_error(const CommandLineError& e) {
  using Problem = CommandLineError::Problem;
  switch (e.problem()) {
    case Problem::kMissingValue:
      return UsageError("option " + e.element() + " needs a value");
    case Problem::kUnexpectedOperand:
      return UsageError("unexpected argument '" + e.element() + "'");
    // A value given to a flag, as in --help=x, is reported like an unknown option.
    case Problem::kUnknownOption:
    case Problem::kValueOfAFlag:
      break;
  }
  // A nonzero letter means the option is named in its short form, "-x"; otherwise the element is
  // quoted as it is.
  return UsageError("unknown option '" +
                    (e.letter() != 0 ? std::string("-") + e.letter() : e.element()) + "'");
}

}  // namespace

DaemonOptions parse_options(const std::vector<std::string>& args) {
  CommandLine line;
  try {
    line = read_command_line(kOptions, args, 0);
  } catch (const CommandLineError& e) {
    throw usage_error(e);
  }
  DaemonOptions o;
  for (const GivenOption& given : line.options) {
    switch (given.option->id) {
      case kAddress:
        o.address = given.value;
        break;
      case kPort:
        o.port = parse_port(given.value);
        break;
      case kDir:
        o.dir = given.value;
        break;
      case kHelp:
        o.help = true;
        break;
      case kVersionOption:
        o.version = true;
        break;
    }
  }
  // The defaults are not empty, so only an empty value that was given ends here, even beside
  // --help.
  if (o.address.empty()) throw UsageError("empty listening address");
  if (o.dir.empty()) throw UsageError("empty station file directory");
  return o;
}

}  // namespace hri::rotctld
