// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/options.h"

#include <getopt.h>

#include <charconv>

namespace hri::rotctld {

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

std::uint16_t parse_port(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end || value > 65535)
    throw UsageError("invalid port '" + text + "': give a number from 0 to 65535");
  return static_cast<std::uint16_t>(value);
}

enum LongOnly { kDir = 256 };

constexpr option kLongOptions[] = {
    {"listen-addr", required_argument, nullptr, 'T'}, {"port", required_argument, nullptr, 't'},
    {"dir", required_argument, nullptr, kDir},        {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},           {nullptr, 0, nullptr, 0},
};

}  // namespace

DaemonOptions parse_options(const std::vector<std::string>& args) {
  std::vector<std::string> words = {kProgramName};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  DaemonOptions o;
  // getopt_long keeps its place in globals: start afresh, report nothing itself.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int c = ::getopt_long(argc, argv.data(), "+:T:t:hV", kLongOptions, nullptr);
    if (c == -1) break;
    const std::string word = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
    switch (c) {
      case 'T':
        o.address = optarg;
        break;
      case 't':
        o.port = parse_port(optarg);
        break;
      case kDir:
        o.dir = optarg;
        break;
      case 'h':
        o.help = true;
        break;
      case 'V':
        o.version = true;
        break;
      case ':':
        throw UsageError("option " + word + " needs a value");
      default:
        throw UsageError("unknown option '" +
                         (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : word) + "'");
    }
  }
  if (optind < argc) throw UsageError(std::string("unexpected argument '") + argv[optind] + "'");
  if (o.address.empty()) throw UsageError("empty listening address");
  if (o.dir.empty()) throw UsageError("empty station file directory");
  return o;
}

}  // namespace hri::rotctld
