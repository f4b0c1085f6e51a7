// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line reader every program uses: an option's forms, negative
// numbers as values and as operands, whole names only, "--", the problems it
// names, and an operand limit that refuses in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"

namespace hri {
namespace {

using Problem = CommandLineError::Problem;

enum { kBase, kCcwStop, kOutput, kForce, kFlagF, kVersion };

constexpr CommandLineOption kTable[] = {
    {kBase, "base", 0, true},    {kCcwStop, "ccw-stop", 0, true}, {kOutput, "output", 'o', true},
    {kForce, "force", 0, false}, {kFlagF, nullptr, 'f', false},   {kVersion, "version", 0, false},
};

// The line read back as "id=value" for each option, then "| operands".
std::string shown(const CommandLine& line) {
  std::string s;
  for (const auto& o : line.options) s += std::to_string(o.option->id) + "=" + o.value + " ";
  s += "|";
  for (const auto& a : line.operands) s += " " + a;
  return s;
}

TEST(CommandLine, ReadsEachFormNegativeNumbersIncluded) {
  const struct {
    std::vector<std::string> args;
    const char* read;
  } cases[] = {
      // A negative number as an option's value, in either form.
      {{"--ccw-stop", "-3.5", "--base", "-1"}, "1=-3.5 0=-1 |"},
      {{"--ccw-stop=-3.5", "--base=-.5"}, "1=-3.5 0=-.5 |"},
      // ... and as an operand, among options, before and after them.
      {{"-3.5"}, "| -3.5"},
      {{"-1", "--force", "-.25", "x"}, "3= | -1 -.25 x"},
      // A short option's value joined or next; a cluster of short ones.
      {{"-oA.DTA"}, "2=A.DTA |"},
      {{"-o", "-2"}, "2=-2 |"},
      {{"-fo", "B"}, "4= 2=B |"},
      // Operands anywhere; "--" ends the options; "-" is an operand.
      {{"a", "--output", "c", "b"}, "2=c | a b"},
      {{"--force", "--", "--base", "-x"}, "3= | --base -x"},
      {{"-", ""}, "| - "},
      // A value that looks like an option is the value.
      {{"--output", "--force"}, "2=--force |"},
      {{"--base="}, "0= |"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(shown(read_command_line(kTable, c.args)), c.read);
  }
}

TEST(CommandLine, NamesEachProblemAndWhereItIs) {
  const struct {
    std::vector<std::string> args;
    Problem problem;
    const char* element;
    int option;  // the option concerned, or -1
    char letter;
  } cases[] = {
      {{"--colour", "3"}, Problem::kUnknownOption, "--colour", -1, 0},
      {{"--vers"}, Problem::kUnknownOption, "--vers", -1, 0},  // no abbreviation
      {{"--forc=1"}, Problem::kUnknownOption, "--forc=1", -1, 0},
      {{"--c", "1"}, Problem::kUnknownOption, "--c", -1, 0},  // "--ccw-stop" abbreviated
      {{"-fx"}, Problem::kUnknownOption, "-fx", -1, 'x'},
      {{"-3.5", "-z"}, Problem::kUnknownOption, "-z", -1, 'z'},
      {{"--base"}, Problem::kMissingValue, "--base", kBase, 0},
      {{"x", "-o"}, Problem::kMissingValue, "-o", kOutput, 0},
      {{"--force=yes"}, Problem::kValueOfAFlag, "--force=yes", kForce, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    try {
      read_command_line(kTable, c.args);
      ADD_FAILURE() << "taken";
    } catch (const CommandLineError& e) {
      EXPECT_EQ(e.problem(), c.problem);
      EXPECT_EQ(e.element(), c.element);
      EXPECT_EQ(e.option() != nullptr ? e.option()->id : -1, c.option);
      EXPECT_EQ(e.letter(), c.letter);
    }
  }
}

// A program that takes no operands (or only so many) refuses the first one
// too many where it stands, before an unknown option after it, and "--"
// when it takes none.
TEST(CommandLine, AnOperandBeyondTheLimitIsRefusedInPlace) {
  const struct {
    std::vector<std::string> args;
    std::size_t max;
    const char* element;
  } cases[] = {
      {{"--version", "extra", "--bogus"}, 0, "extra"},
      {{"--"}, 0, "--"},
      {{"-1"}, 0, "-1"},
      {{"a", "--force", "b", "c"}, 2, "c"},
      {{"a", "--", "b"}, 1, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    try {
      read_command_line(kTable, c.args, c.max);
      ADD_FAILURE() << "taken";
    } catch (const CommandLineError& e) {
      EXPECT_EQ(e.problem(), Problem::kUnexpectedOperand);
      EXPECT_EQ(e.element(), c.element);
    }
  }
  EXPECT_EQ(shown(read_command_line(kTable, {"a", "--", "b"}, 2)), "| a b");
}

// getopt keeps its place between calls: a line left half-read by a problem
// does not leak into the next one.
TEST(CommandLine, EachLineIsReadAfresh) {
  EXPECT_THROW(read_command_line(kTable, {"-fx", "y"}), CommandLineError);
  EXPECT_EQ(shown(read_command_line(kTable, {"-f", "z"})), "4= | z");
  EXPECT_EQ(shown(read_command_line(kTable, {})), "|");
}

}  // namespace
}  // namespace hri
