// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the three dialog programs (read by base/command_line):
// --help and --version, answered before any terminal or port is touched;
// anything else refused.
#pragma once

#include <cstdio>
#include <optional>

namespace hri {

// What a program's --help says about it.
struct ProgramHelp {
  const char* name;     // the command, e.g. "rotako"
  const char* purpose;  // one paragraph: what the program does
  const char* files;    // the station files it reads, or nullptr
};

// The help of ROTAKO, KORVAL, LATSKO and hri-calibrate, by the name run_program() is given
// ("ROTAKO" ...); nullptr for any other name.
const ProgramHelp* program_help(const char* program_name);

// Answers the command line.  No arguments: nullopt, the program goes on.
// --help or --version alone: the text on out, exit code 0 (kAnswerNotWritten,
// 2, when it can't be written: base/command_line.h).  Anything else: a
// message and the usage line on err, exit code 2.
std::optional<int> answer_arguments(const ProgramHelp& help, int argc, const char* const* argv,
                                    std::FILE* out, std::FILE* err);

// The same for the program run_program() is given ("ROTAKO" ...), on
// standard output and standard error.
std::optional<int> answer_arguments(const char* program_name, int argc, const char* const* argv);

}  // namespace hri
