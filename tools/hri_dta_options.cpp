// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>

#include "base/failure.h"

namespace hri::dta {

namespace {

constexpr int kFirstLongValue = 256;

bool looks_like_number(const std::string& a) {
  return a.size() > 1 && a[0] == '-' &&
         (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

bool takes_value(const OptionNames& names, const std::string& arg) {
  if (arg == "-o") return true;
  return std::find(names.with_value.begin(), names.with_value.end(), arg) != names.with_value.end();
}

}  // namespace

std::optional<std::string> CommandLine::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool wants_help(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

CommandLine parse_options(const std::vector<std::string>& args, const OptionNames& names) {
  // The long options: every name, "--output" also as "-o".
  std::vector<std::string> all;  // with their "--"
  std::vector<option> longs;
  for (const auto& n : names.with_value) all.push_back(n);
  for (const auto& n : names.flags) all.push_back(n);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool value = i < names.with_value.size();
    const int val = all[i] == "--output" ? 'o' : kFirstLongValue + static_cast<int>(i);
    longs.push_back({all[i].c_str() + 2, value ? required_argument : no_argument, nullptr, val});
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  const bool has_output = std::find(names.with_value.begin(), names.with_value.end(), "--output") !=
                          names.with_value.end();
  // '-': arguments come back in order as 1; ':': a missing value as ':'.
  const std::string optstring = std::string("-:") + (has_output ? "o:" : "");
  auto name_of = [&](int val) -> std::string {
    if (val == 'o') return "--output";
    const int i = val - kFirstLongValue;
    return i >= 0 && static_cast<std::size_t>(i) < all.size() ? all[static_cast<std::size_t>(i)]
                                                              : "";
  };

  // getopt's argv: "-3.5" where it is no option's value becomes "0", and
  // each element keeps its own text by position.
  std::vector<std::string> shown = args;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == "--") break;
    if (takes_value(names, shown[i])) {
      ++i;  // the value, whatever it looks like
    } else if (looks_like_number(shown[i])) {
      shown[i] = "0";
    }
  }
  std::string program = "hri-dta";
  std::vector<char*> argv{program.data()};
  for (auto& a : shown) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  auto original = [&](const char* p) -> const std::string& {
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i].data() == p) return args[i];
    static const std::string none;
    return none;
  };

  CommandLine line;
  optind = 0;  // a fresh start: getopt keeps state between calls
  opterr = 0;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the element being read
    const int c = ::getopt_long(argc, argv.data(), optstring.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    const std::string element = at < argc ? args[static_cast<std::size_t>(at - 1)] : "";
    if (c == 1) {
      line.arguments.push_back(original(optarg));
      continue;
    }
    if (c == ':') throw UsageError{name_of(optopt) + " needs a value"};
    if (c == '?') {
      if (optopt != 0 && !name_of(optopt).empty() && optopt != 'o')
        throw UsageError{name_of(optopt) + " takes no value"};
      throw UsageError{"unknown option " + element};
    }
    // Whole names only: getopt_long would take "--for" for "--force".
    // "-o" may have its value joined to it ("-oFILE").
    const std::string name = name_of(c);
    const std::string given = element.substr(0, element.find('='));
    const bool short_o = c == 'o' && element.compare(0, 2, "-o") == 0;
    if (given != name && !short_o) throw UsageError{"unknown option " + element};
    if (optarg == nullptr) {
      line.flags.insert(name);
      continue;
    }
    if (line.values.count(name)) throw UsageError{name + " is given twice"};
    line.values[name] = optarg;
  }
  for (int i = optind; i < argc; ++i)
    line.arguments.push_back(args[static_cast<std::size_t>(i - 1)]);
  return line;
}

}  // namespace hri::dta
