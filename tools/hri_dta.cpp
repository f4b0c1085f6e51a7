// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta: makes and shows the station data files that ROTAKO reads, and
// converts numbers to and from the 6-byte real of those files.  This file
// is the entry: the command chosen, its help, and the exit code.
//
// Exit codes: 0 done (also after a warning), 1 a file can't be read or
// written (or would be overwritten), 2 a usage error: unknown command or
// option, a missing option, a malformed number.  Standard output that can't
// be written goes by base/command_line.h's rule: a help or the version 2,
// what show, encode and decode print 1, the report of a file written 0.
#include "hri_dta.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/failure.h"
#include "base/run_error.h"
#include "base/version.h"
#include "hri_dta_commands.h"
#include "hri_dta_help.h"
#include "hri_dta_options.h"

namespace hri {

namespace {

using namespace dta;

// What a command prints on standard output.
enum class Printed {
  kAnswer,  // a help or the version
  kResult,  // what was asked for (show, encode, decode)
  kReport,  // that a file was written
};

struct Command {
  const char* name;
  const char* help;
  int (*run)(const Arguments&);
  Printed printed;
};

const Command kCommands[] = {
    {"show", kShowHelp, show, Printed::kResult},
    {"setup", kSetupHelp, setup, Printed::kReport},
    {"constants", kConstantsHelp, constants, Printed::kReport},
    {"encode", kEncodeHelp, encode, Printed::kResult},
    {"decode", kDecodeHelp, decode, Printed::kResult},
};

int run(int argc, char** argv, std::string& current_command, Printed& printed) {
  printed = Printed::kAnswer;
  if (argc < 2) {
    std::fputs(kTopHelp, stderr);
    return 2;
  }
  const std::string command = argv[1];
  const Arguments args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kTopHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("hri-dta %s\n", kVersion);
    return 0;
  }
  for (const auto& c : kCommands) {
    if (command != c.name) continue;
    current_command = c.name;
    if (wants_help(args)) {
      std::fputs(c.help, stdout);
      return 0;
    }
    printed = c.printed;
    return c.run(args);
  }
  throw UsageError{"unknown command '" + command + "'"};
}

// Whatever went to stdout must have reached it: a full disk or a closed
// pipe is a failure, not a silent success; but a file written stays written
// and its command done.
int finish(int code, Printed printed) {
  const std::string failure = output_write_failure(stdout);
  if (failure.empty()) return code;
  std::fprintf(stderr, "hri-dta: %s%s\n", failure.c_str(),
               printed == Printed::kReport ? "; the file is written" : "");
  std::clearerr(stdout);
  switch (printed) {
    case Printed::kAnswer:
      return kAnswerNotWritten;
    case Printed::kResult:
      return code == 0 ? kOutputNotWritten : code;
    case Printed::kReport:
      break;
  }
  return code;
}

}  // namespace

int hri_dta_main(int argc, char** argv) {
  std::string current_command;  // for the --help pointer of a usage error
  try {
    Printed printed = Printed::kAnswer;
    const int code = run(argc, argv, current_command, printed);
    return finish(code, printed);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "hri-dta: %s\n", e.what());
    if (current_command.empty())
      std::fprintf(stderr, "Try 'hri-dta --help'.\n");
    else
      std::fprintf(stderr, "Try 'hri-dta %s --help'.\n", current_command.c_str());
    return e.exit_code();
  } catch (const Failure& e) {
    std::fprintf(stderr, "hri-dta: %s\n", e.what());
    return e.exit_code();
  } catch (const RunError& e) {
    std::fprintf(stderr, "hri-dta: run-time error %d\n", e.code);
    return 1;
  }
}

}  // namespace hri
