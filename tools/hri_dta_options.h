// SPDX-License-Identifier: GPL-2.0-or-later
// The options of hri-dta's commands, each command's as a table of the
// options below, read by base/command_line (its rules: "--name value" or
// "--name=value", "-o FILE" or "-oFILE", whole names only, options and
// arguments in any order, "--" ends the options, "-3.5" an argument).
// What can't be taken is a UsageError in hri-dta's words; so is an option
// with a value given twice.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/command_line.h"

namespace hri::dta {

enum OptionId {
  kLpt,
  kOutput,
  kForce,
  kSetupType,
  kConstantsType,
  kBase,
  kTop,
  kPerDegree,
  kCcwStop,
  kCwStop,
  kGuard,
  kPoint,
};

inline constexpr CommandLineOption kLptOption{kLpt, "lpt", 0, true};
inline constexpr CommandLineOption kOutputOption{kOutput, "output", 'o', true};
inline constexpr CommandLineOption kForceOption{kForce, "force"};
inline constexpr CommandLineOption kSetupTypeOption{kSetupType, "setup"};
inline constexpr CommandLineOption kConstantsTypeOption{kConstantsType, "constants"};
inline constexpr CommandLineOption kBaseOption{kBase, "base", 0, true};
inline constexpr CommandLineOption kTopOption{kTop, "top", 0, true};
inline constexpr CommandLineOption kPerDegreeOption{kPerDegree, "per-degree", 0, true};
inline constexpr CommandLineOption kCcwStopOption{kCcwStop, "ccw-stop", 0, true};
inline constexpr CommandLineOption kCwStopOption{kCwStop, "cw-stop", 0, true};
inline constexpr CommandLineOption kGuardOption{kGuard, "guard", 0, true};
inline constexpr CommandLineOption kPointOption{kPoint, "point", 0, true};

// One command's line, read by its table.  An option with a value may be
// given once, unless it is one of repeatable.
class Options {
 public:
  Options(std::span<const CommandLineOption> table, const std::vector<std::string>& args,
          std::span<const int> repeatable = {});

  bool has(int id) const;
  // The value given (the last, of a repeatable option).
  std::optional<std::string> value(int id) const;
  // Every value given, in order.
  std::vector<std::string> values(int id) const;
  // "--name", as messages name the option.
  std::string name(int id) const;
  const std::vector<std::string>& arguments() const { return line_.operands; }

 private:
  std::span<const CommandLineOption> table_;
  CommandLine line_;
};

// Whether "--help" or "-h" comes before any "--".
bool wants_help(const std::vector<std::string>& args);

}  // namespace hri::dta
