// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_help.h"

namespace hri::dta {

// Holds the help texts as constant strings, one for the whole tool and one for each command.
// Adjacent literals are joined with nothing between them, so each line of text must carry its own
// \n. The texts are written by hand, not built from the option tables, so a changed option,
// default, record size or exit code has to be changed here too. The header's extern declarations
// must be seen first: without them these const pointers would be private to this source file and
// the other sources would not link.
const char* const kTopHelp =
    "Usage: hri-dta COMMAND [OPTIONS]\n"
    "Makes and shows the station data files of ROTAKO.\n"
    "\n"
    "Commands:\n"
    "  show FILE            every field of a station file, one per line\n"
    "  setup                write a setup record (ASEMTIED.DTA), or change one\n"
    "  constants            write an azimuth constants record (ROTAOPAR.DTA), or\n"
    "                       change one\n"
    "  encode X             the six bytes of X as a 6-byte real\n"
    "  decode \"HH ... HH\"   the value of six bytes\n"
    "\n"
    "'hri-dta COMMAND --help' tells more about a command; 'hri-dta --version'\n"
    "gives the version.\n"
    "A file is never overwritten without --force.\n"
    "Exit codes: 0 done (also with a warning), 1 a file can't be read or written,\n"
    "2 a usage error (unknown command or option, missing option, malformed number).\n";

// The order of the rules matters to the reader: an option decides first, then the file name, then
// the size. By that order a 38-byte file named ASEMTIED.DTA is shown as a setup record, and its
// last 38 - 23 = 15 bytes are only noted on stderr.
const char* const kShowHelp =
    "Usage: hri-dta show [--setup | --constants] FILE\n"
    "Prints every field of the first record of FILE as 'name = value', one per line,\n"
    "and after a '#' what the field is (\"not used by these programs\": a field that\n"
    "ROTAKO keeps but does not use, written by the station's other programs).\n"
    "\n"
    "The record type comes from --setup or --constants; without them from the file\n"
    "name (ASEMTIED.DTA: setup, ROTAOPAR.DTA: constants, in any letter case), and\n"
    "otherwise from the size: 23 bytes is a setup record, 38 bytes a constants\n"
    "record.  A file of another size needs --setup or --constants.  A file shorter\n"
    "than its record is an error (ROTAKO counts it as missing); bytes after the\n"
    "record are noted on stderr and not shown (ROTAKO ignores them).\n";

// The two usage lines differ in what survives. With -o the record is new and its other fields are
// 0, while a bare FILE names an existing file in which only lpt_number changes. As any number but
// 1 means LPT2, --lpt 0 and --lpt 3 both select it.
const char* const kSetupHelp =
    "Usage: hri-dta setup [--lpt N] [-o FILE] [--force]\n"
    "       hri-dta setup --lpt N FILE\n"
    "Writes a setup record (23 bytes) to FILE, by default ASEMTIED.DTA.  Given an\n"
    "existing FILE without -o, changes its lpt_number in place and keeps every\n"
    "other byte.\n"
    "\n"
    "  --lpt N        lpt_number, the parallel port (default 1): 1 is LPT1, any\n"
    "                 other number LPT2\n"
    "  -o, --output FILE\n"
    "                 the file to write (default ASEMTIED.DTA)\n"
    "  --force        replace FILE if it exists\n"
    "All other fields of a new file are written as 0.\n";

// The three usage lines are three ways to get the same record: all six numbers given, three of
// them fitted from points, or some changed in an existing file. The size adds up as six reals of 6
// bytes, 36, plus 2 for leading_integer, 38 in all. The range 0..255 matters because the card
// takes only the low 8 bits, so 256 would reach it as 0. The default guard follows the fitted
// slope: at 0.7 units per degree, 5 degrees' worth is 3.5 units.
const char* const kConstantsHelp =
    "Usage: hri-dta constants --base B --top T --per-degree K --ccw-stop A\n"
    "                         --cw-stop C --guard G [-o FILE] [--force]\n"
    "       hri-dta constants --point N=BEARING [--point N=BEARING ...] --ccw-stop A\n"
    "                         --cw-stop C [--guard G] [-o FILE] [--force]\n"
    "       hri-dta constants [--base B] [--top T] ... [--guard G] FILE\n"
    "Writes an azimuth constants record (38 bytes) to FILE, by default ROTAOPAR.DTA.\n"
    "Given an existing FILE without -o, changes only the fields given, in place,\n"
    "and keeps every other byte (the change is whole or not made).\n"
    "\n"
    "  --base B        command_base: control number at the counter-clockwise stop\n"
    "  --top T         command_top: upper limit of the control number\n"
    "  --per-degree K  command_per_degree: control-number units per degree\n"
    "  --ccw-stop A    ccw_stop_direction: direction of the counter-clockwise stop\n"
    "  --cw-stop C     cw_stop_direction: direction of the clockwise stop\n"
    "  --guard G       guard_band: margin beside each stop, in control-number units\n"
    "  -o, --output FILE\n"
    "                  the file to write (default ROTAOPAR.DTA)\n"
    "  --force         replace FILE if it exists\n"
    "A new file needs all six numbers; its leading_integer is written as 0.  Each is\n"
    "stored as a 6-byte real (about 12 significant digits).\n"
    "\n"
    "With --point, base, top and per-degree are fitted to the points instead, as\n"
    "hri-calibrate does: N the control number latched (0..255), BEARING the\n"
    "antenna's bearing then (degrees).  The line by least squares over D, the\n"
    "bearing from the counter-clockwise stop; the top where the line meets the\n"
    "clockwise stop; --guard by default 5 degrees' worth.  Each point's residual is\n"
    "printed, and a point more than 2 degrees off the line is warned about.\n"
    "\n"
    "The file is written even so, with a warning on stderr, when the constants (as\n"
    "changed) can give a control number outside 0..255 for a direction 0 to 360\n"
    "degrees from the counter-clockwise stop, when the top is not above the base,\n"
    "or when the per-degree factor is 0.\n";

// The example is the reverse of the one in the decode text, so the two must be kept in step.
const char* const kEncodeHelp =
    "Usage: hri-dta encode X\n"
    "Prints the six bytes of the number X as a 6-byte real, as upper-case\n"
    "hexadecimal pairs separated by spaces (0.1 gives 7D CD CC CC CC 4C).\n";

// Twelve digits match the real's 40 significant bits, since 2^40 is about 1.1e12. More digits
// would show the rounding error of a number such as 0.1, which has no exact binary form.
const char* const kDecodeHelp =
    "Usage: hri-dta decode \"HH HH HH HH HH HH\"\n"
    "Prints the value of six bytes of a 6-byte real, given as hexadecimal pairs\n"
    "(in one argument or six), with 12 significant digits\n"
    "(7D CD CC CC CC 4C gives 0.1).\n";

}  // namespace hri::dta
