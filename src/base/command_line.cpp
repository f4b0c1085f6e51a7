// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/command_line.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace hri {

namespace {

// getopt_long's value for the table's long option i (the short ones give
// their letter).
constexpr int kFirstLong = 256;

bool looks_like_negative_number(const std::string& a) {
  return a.size() > 1 && a[0] == '-' &&
         (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

bool is_operand(const std::string& a) {
  return a.size() < 2 || a[0] != '-' || looks_like_negative_number(a);
}

// Whether element ("--name" or "--name=value") names the option whole.
bool names_whole(const std::string& element, const CommandLineOption& o) {
  if (o.name == nullptr || element.compare(0, 2, "--") != 0) return false;
  return element.substr(2, element.find('=') - 2) == o.name;
}

}  // namespace

bool written_out(std::FILE* out) { return std::fflush(out) == 0 && !std::ferror(out); }

std::string output_write_failure(std::FILE* out) {
  errno = 0;  // a flush that fails sets it; an earlier write's reason is gone
  if (written_out(out)) return "";
  const int e = errno;
  return std::string("can't write to standard output: ") +
         (e != 0 ? std::strerror(e) : "write error");
}

CommandLineError::CommandLineError(Problem problem, std::string element,
                                   const CommandLineOption* option, char letter)
    : std::runtime_error("command line: " + element),
      problem_(problem),
      element_(std::move(element)),
      option_(option),
      letter_(letter) {}

CommandLine read_command_line(std::span<const CommandLineOption> table,
                              const std::vector<std::string>& args, std::size_t max_operands) {
  using Problem = CommandLineError::Problem;

  // '+': getopt stops at an operand, which is read here; ':': a missing
  // value comes back as ':'.
  std::string optstring = "+:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandLineOption& o = table[i];
    if (o.letter != 0) {
      optstring += o.letter;
      if (o.takes_value) optstring += ':';
    }
    if (o.name != nullptr)
      longs.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr,
                       kFirstLong + static_cast<int>(i)});
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  const auto by_value = [&](int value) -> const CommandLineOption* {
    if (value >= kFirstLong && static_cast<std::size_t>(value - kFirstLong) < table.size())
      return &table[static_cast<std::size_t>(value - kFirstLong)];
    for (const auto& o : table)
      if (o.letter != 0 && o.letter == value) return &o;
    return nullptr;
  };

  // getopt's argv: a word before the arguments, then the arguments.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back("-");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  CommandLine line;
  const auto add_operand = [&](const std::string& a) {
    if (line.operands.size() >= max_operands)
      throw CommandLineError(Problem::kUnexpectedOperand, a, nullptr, 0);
    line.operands.push_back(a);
  };
  opterr = 0;         // the program words every problem itself
  std::size_t k = 0;  // the argument being read
  while (k < args.size()) {
    const std::string& element = args[k];
    if (element == "--") {
      if (max_operands == 0)
        throw CommandLineError(Problem::kUnexpectedOperand, element, nullptr, 0);
      for (++k; k < args.size(); ++k) add_operand(args[k]);
      break;
    }
    if (is_operand(element)) {
      add_operand(element);
      ++k;
      continue;
    }
    // One option argument (a cluster of short ones, or one with its value):
    // getopt starts afresh on it (optind 0), seeing the argument before it
    // as its argv[0], and is called until it has gone past it.
    const int argc = static_cast<int>(args.size() - k) + 1;
    optind = 0;
    do {
      const int c = ::getopt_long(argc, argv.data() + k, optstring.c_str(), longs.data(), nullptr);
      if (c == -1) throw CommandLineError(Problem::kUnknownOption, element, nullptr, 0);
      const bool is_long = element.compare(0, 2, "--") == 0;
      const int value = c == ':' || c == '?' ? optopt : c;
      const CommandLineOption* o = by_value(value);
      // getopt_long takes "--for" for "--force": a name is taken only whole.
      if (o == nullptr || (is_long && !names_whole(element, *o)))
        throw CommandLineError(Problem::kUnknownOption, element, nullptr,
                               is_long ? 0 : static_cast<char>(optopt));
      if (c == ':') throw CommandLineError(Problem::kMissingValue, element, o, 0);
      if (c == '?') throw CommandLineError(Problem::kValueOfAFlag, element, o, 0);
      line.options.push_back({o, o->takes_value ? optarg : "", element});
    } while (optind == 1);
    k += static_cast<std::size_t>(optind - 1);
  }
  return line;
}

}  // namespace hri
