// SPDX-License-Identifier: GPL-2.0-or-later
// How every program of the set reads its command line: getopt_long behind
// read_command_line(), each program's options as a table of its own.
//
// The rules, the same for every program:
// - "--name value" and "--name=value"; a short option's value joined to it
//   ("-oFILE") or in the next argument ("-o FILE");
// - a long name is taken only whole: "--vers" is no "--version";
// - options and operands come in any order; "--" ends the options;
// - an argument that looks like a negative number ("-3.5", "-1", "-.5") is
//   an operand, not a cluster of short options; as an option's value
//   ("--ccw-stop -3.5", "--base=-1") it is that value, as any word is.
//
// What a program prints when it can't take its line (the wording of the
// problem, the usage it adds) is the program's own: the reader only names
// the problem and the argument it found it in.
//
// The exit code of a write that fails, the same rule in every program (each
// program's manual page says it):
// - the text of --help or --version that can't be written (a full disk, a
//   closed pipe): kAnswerNotWritten, 2, the code of a command line the
//   program could not answer; nothing else was done;
// - the program's result on standard output that can't be written (a VCD,
//   hri-trace's check, hri-dta's show, encode or decode): kOutputNotWritten,
//   1, as any file that can't be written;
// - a message that only reports work already done (hri-dta's "Wrote FILE"):
//   the work stands and the code is the work's own, 0; that the message was
//   lost is said on standard error.
// Each of them is said on standard error in the same words,
// output_write_failure()'s, after the program's name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hri {

inline constexpr int kAnswerNotWritten = 2;
inline constexpr int kOutputNotWritten = 1;

// Whether everything written to out so far has reached it (flushed, no
// error on the stream).
bool written_out(std::FILE* out);

// The words of a write to standard output that failed, the same in every
// program: "" when everything written to out (standard output, or what
// stands in for it) has reached it, as written_out(); else "can't write to
// standard output: " and why (the system's words, or "write error" when the
// stream kept no reason of an earlier write).
std::string output_write_failure(std::FILE* out);

// One option of a program's table.
struct CommandLineOption {
  int id;            // the program's own name for it (an enum value)
  const char* name;  // long name without "--" ("ccw-stop"), or nullptr
  char letter = 0;   // short name ('o' for -o), or 0
  bool takes_value = false;
};

// One option as given, in the order of the line.
struct GivenOption {
  const CommandLineOption* option;
  std::string value;    // "" for a flag
  std::string element;  // the argument it was given in: "--port=1", "-t", "-fo"
};

struct CommandLine {
  std::vector<GivenOption> options;
  std::vector<std::string> operands;
};

// What could not be taken, and where.
class CommandLineError : public std::runtime_error {
 public:
  enum class Problem {
    kUnknownOption,      // "--colour", "-x", "--vers"
    kMissingValue,       // "--lpt" at the end of the line
    kValueOfAFlag,       // "--force=yes"
    kUnexpectedOperand,  // an operand (or "--") beyond what the program takes
  };
  CommandLineError(Problem problem, std::string element, const CommandLineOption* option,
                   char letter);

  Problem problem() const { return problem_; }
  // The whole argument the problem is in: "--colour=3", "-fx", "extra".
  const std::string& element() const { return element_; }
  // The option concerned (a missing value, a flag's value), or nullptr.
  const CommandLineOption* option() const { return option_; }
  // An unknown short option's letter ('x' of "-fx"), or 0.
  char letter() const { return letter_; }

 private:
  Problem problem_;
  std::string element_;
  const CommandLineOption* option_;
  char letter_;
};

inline constexpr std::size_t kAnyNumberOfOperands = std::numeric_limits<std::size_t>::max();

// Reads args (the arguments after the program's name) by the table.  An
// operand beyond max_operands is refused where it stands, before anything
// after it is read; a program that takes no operands refuses "--" too.
// Throws CommandLineError.
CommandLine read_command_line(std::span<const CommandLineOption> table,
                              const std::vector<std::string>& args,
                              std::size_t max_operands = kAnyNumberOfOperands);

}  // namespace hri
