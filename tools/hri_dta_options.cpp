// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_options.h"

#include <algorithm>

#include "base/failure.h"

namespace hri::dta {

namespace {

// Reads one command's line by its option table and then answers lookups by option id. The
// constructor does the checking: read turns the parser's errors into UsageError, and repeated
// options are refused after that. The lookups then only scan what was read. The table is held as a
// span, not copied, so it must outlive the Options object.
std::string dashed(const CommandLineOption& o) { return std::string("--") + o.name; }

UsageError usage_error(const CommandLineError& e) {
  using Problem = CommandLineError::Problem;
  // Only the first two cases use e.option(); the others quote the element as typed, since an
  // unknown option has no table entry to name.
  switch (e.problem()) {
    case Problem::kMissingValue:
      return UsageError{dashed(*e.option()) + " needs a value"};
    case Problem::kValueOfAFlag:
      return UsageError{dashed(*e.option()) + " takes no value"};
    case Problem::kUnexpectedOperand:
      return UsageError{"unexpected argument '" + e.element() + "'"};
    case Problem::kUnknownOption:
      break;
  }
  return UsageError{"unknown option " + e.element()};
}

CommandLine read(std::span<const CommandLineOption> table, const std::vector<std::string>& args) {
  try {
    return read_command_line(table, args);
  } catch (const CommandLineError& e) {
    throw usage_error(e);
  }
}

}  // namespace

Options::Options(std::span<const CommandLineOption> table, const std::vector<std::string>& args,
                 std::span<const int> repeatable)
    : table_(table), line_(read(table, args)) {
  // Each option is compared with those before it, so in "--base 1 --base 2" the second is refused.
  // Flags are skipped: giving --force twice is harmless.
  for (std::size_t i = 0; i < line_.options.size(); ++i) {
    const CommandLineOption& o = *line_.options[i].option;
    if (!o.takes_value || std::find(repeatable.begin(), repeatable.end(), o.id) != repeatable.end())
      continue;
    for (std::size_t j = 0; j < i; ++j)
      if (line_.options[j].option == &o) throw UsageError{dashed(o) + " is given twice"};
  }
}

bool Options::has(int id) const {
  for (const auto& given : line_.options)
    if (given.option->id == id) return true;
  return false;
}

// Later values overwrite earlier ones, so the last wins. An option not given is nullopt, which
// differs from one given an empty value.
std::optional<std::string> Options::value(int id) const {
  std::optional<std::string> found;
  for (const auto& given : line_.options)
    if (given.option->id == id) found = given.value;
  return found;
}

std::vector<std::string> Options::values(int id) const {
  std::vector<std::string> found;
  for (const auto& given : line_.options)
    if (given.option->id == id) found.push_back(given.value);
  return found;
}

std::string Options::name(int id) const {
  for (const auto& o : table_)
    if (o.id == id) return dashed(o);
  return "";
}

// Looks at the raw arguments without the table, so help is found even on a line that could not be
// parsed.
bool wants_help(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace hri::dta
