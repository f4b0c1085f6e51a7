// SPDX-License-Identifier: GPL-2.0-or-later
// The options of one hri-dta command, parsed by getopt_long.
//
// "--name value" and "--name=value" both work, and "-o" is "--output"
// ("-o FILE" or "-oFILE");
// options and arguments may come in any order; "--" ends the options; a
// negative number ("-3.5") is an argument, not an option.  Long names are
// taken only whole (no abbreviations).  An unknown option, a missing value,
// a value given to a flag or an option given twice is a UsageError.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hri::dta {

struct OptionNames {
  std::vector<std::string> with_value;  // "--lpt", "--output" (which "-o" is)
  std::vector<std::string> flags;       // "--force"
};

struct CommandLine {
  std::map<std::string, std::string> values;  // by the option's long name
  std::set<std::string> flags;
  std::vector<std::string> arguments;

  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> value(const std::string& name) const;
};

CommandLine parse_options(const std::vector<std::string>& args, const OptionNames& names);

// Whether "--help" or "-h" comes before any "--".
bool wants_help(const std::vector<std::string>& args);

}  // namespace hri::dta
