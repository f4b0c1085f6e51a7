// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/arguments.h"

#include <strings.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/version.h"

namespace hri {

namespace {

// Answers the arguments given to four programs, from help texts held as constants. The name-based
// answer_arguments looks up the program's text and passes it to the stream-based one, which either
// has write_text print the help or version, or names the wrong argument on the error stream. An
// empty optional means there were no arguments to answer; a value is the exit code. No state is
// kept between calls.
constexpr ProgramHelp kRotako{
    "rotako",
    "Steps an antenna rotor through a range of directions with the Ham Rotor\n"
    "Interface on a PC parallel port: shows the station's azimuth constants,\n"
    "waits until the interface's automatic azimuth control answers, then, for\n"
    "every direction of a sweep, latches the control number into the direction\n"
    "card and waits until the interface reports the move done.",
    "Station files, read from the current directory (a name that differs only\n"
    "in letter case is found too):\n"
    "  ASEMTIED.DTA  the station setup (23 bytes): the parallel port, lpt_number\n"
    "  ROTAOPAR.DTA  the azimuth constants (38 bytes)\n"
    "Copy them from the station's DOS machine, or make them with\n"
    "'hri-dta setup' and 'hri-dta constants'.\n"};

// The null last field makes write_text leave out the station files paragraph.
constexpr ProgramHelp kKorval{
    "korval",
    "Tests the card-select line of the Ham Rotor Interface on a PC parallel\n"
    "port: selects the direction card or the elevation card and shows the\n"
    "port's control register as numbers and as bits under the connector's pin\n"
    "numbers.  Runs with or without the interface connected.",
    nullptr};

constexpr ProgramHelp kLatsko{
    "latsko",
    "Tests the data path of a PC parallel port for the Ham Rotor Interface:\n"
    "writes every value from 0 to 255 to the data register with a strobe and\n"
    "shows what the register reads back, as a number and as bits under the\n"
    "connector's pin numbers; stops after each value in measuring mode.",
    nullptr};

// write_text recognises this object by its address, not by its name, so a copy of it would get the
// other closing note.
constexpr ProgramHelp kCalibrate{
    "hri-calibrate",
    "Finds the azimuth constants of ROTAOPAR.DTA from the antenna itself: runs\n"
    "ROTAKO's detection sweep, lets the user turn the rotor by the direction\n"
    "card's control number and mark points with the bearing the rotor's\n"
    "indicator shows (the two turning stops and any further ones), fits\n"
    "ROTAKO's rule to them, shows ROTAKO's constants screen with the new\n"
    "constants, and saves them.  The screens are in English.",
    "Station files, in the current directory (a name that differs only in\n"
    "letter case is found too):\n"
    "  ASEMTIED.DTA  the port is read from it; when there is none, the port is\n"
    "                asked for and the file saved with the constants\n"
    "  ROTAOPAR.DTA  written when the user saves; a file there is replaced only\n"
    "                when the user says so, the old one kept as ROTAOPAR.DTA~\n"};

// Shared by the help of every program. It is printed as a %s argument, so a percent sign added
// here would need no doubling.
constexpr const char* kEnvironment =
    "Environment:\n"
    "  HRI_PORT=sim|ppdev|ioport  how the port is reached: the simulated\n"
    "                             interface (default), the kernel's ppdev driver\n"
    "                             (group lp), or the I/O ports (root, x86 only)\n"
    "  HRI_PPDEV_LPT1=DEVICE      ppdev device of LPT1 (default /dev/parport0)\n"
    "  HRI_PPDEV_LPT2=DEVICE      ppdev device of LPT2 (default /dev/parport1)\n"
    "  HRI_SIM=KEY=VALUE,...      the simulated interface: present, inhibit,\n"
    "                             auto (0 or 1), position, speed, timewarp\n"
    "  HRI_TRACE=FILE             appends one line per port access to FILE; a\n"
    "                             FILE ending in .vcd gets a Value Change Dump\n"
    "                             of the port lines instead (see hri-trace)\n"
    "  NO_COLOR=1                 the screens without colours\n"
    "  LANG, LC_ALL, LC_CTYPE     the terminal's character set: UTF-8,\n"
    "                             ISO-8859-1 or -15, any other as plain ASCII\n";

enum ProgramOption { kHelp, kVersionOption };

constexpr CommandLineOption kOptions[] = {
    {kHelp, "help"},
    {kVersionOption, "version"},
};

// Prints one of the two answers to out; the result is the exit code for the program.
int write_text(const ProgramHelp& help, std::FILE* out, std::FILE* err, bool version) {
  if (version) {
    std::fprintf(out, "%s %s\n", help.name, kVersion);
  } else {
    std::fprintf(out, "Usage: %s [--help | --version]\n\n%s\n\n", help.name, help.purpose);
    if (help.files != nullptr) std::fprintf(out, "%s\n", help.files);
    // (hri-calibrate said already that its screens are in English.)
    std::fprintf(out, "%s\n%s  Manual page: man %s\n", kEnvironment,
                 &help == &kCalibrate
                     ? "The program needs a terminal of at least 80x25.  Ctrl-C ends it (exit\n"
                       "code 255)."
                     : "The screens are in Finnish; the program needs a terminal of at least\n"
                       "80x25.  Ctrl-C ends it (exit code 255).",
                 help.name);
  }
  // An empty string means the answer went out. A failure is reported on err, as out is the stream
  // that failed, and gets its own exit code so that a script does not take a lost answer for
  // success.
  if (const std::string failure = output_write_failure(out); !failure.empty()) {
    std::fprintf(err, "%s: %s\n", help.name, failure.c_str());
    return kAnswerNotWritten;
  }
  return 0;
}

}  // namespace

// The pointer refers to one of the constants above, so it stays valid and must not be freed; null
// means the name is none of the four.
const ProgramHelp* program_help(const char* program_name) {
  for (const ProgramHelp* h : {&kRotako, &kKorval, &kLatsko, &kCalibrate}) {
    // The whole name must match, in any letter case: ROTAKO finds kRotako, ./rotako finds nothing.
    if (strcasecmp(h->name, program_name) == 0) return h;
  }
  return nullptr;
}

std::optional<int> answer_arguments(const ProgramHelp& help, int argc, const char* const* argv,
                                    std::FILE* out, std::FILE* err) {
  // Also keeps the range below valid when argc is 0, where argv + 1 would lie past argv + argc.
  if (argc <= 1) return std::nullopt;
  // The one argument the program takes is --help or --version; else the
  // first argument that is not, or the second of them.
  std::string wrong;
  try {
    const CommandLine line =
        read_command_line(kOptions, std::vector<std::string>(argv + 1, argv + argc), 0);
    // Exactly one option is a proper request; its id chooses between version and help.
    if (line.options.size() == 1)
      return write_text(help, out, err, line.options[0].option->id == kVersionOption);
    // For "--help --version" two options are read, and the second is the one reported.
    wrong = line.options[1].element;
  } catch (const CommandLineError& e) {
    wrong = e.element();
  }
  std::fprintf(err,
               "%s: unexpected argument \"%s\": the program takes no arguments but --help or "
               "--version\n"
               "Usage: %s [--help | --version]\n",
               help.name, wrong.c_str(), help.name);
  return 2;
}

std::optional<int> answer_arguments(const char* program_name, int argc, const char* const* argv) {
  if (argc <= 1) return std::nullopt;
  const ProgramHelp* help = program_help(program_name);
  // Stands in for a name without a help text. The purpose is an empty string, not null, because
  // write_text prints it unchecked, while files is tested for null there.
  const ProgramHelp unknown{program_name, "", nullptr};
  // Both branches are const lvalues of one type, so the reference binds to the table's own object
  // without a copy; the address test in write_text depends on that.
  return answer_arguments(help != nullptr ? *help : unknown, argc, argv, stdout, stderr);
}

}  // namespace hri
