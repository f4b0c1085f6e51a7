// SPDX-License-Identifier: GPL-2.0-or-later
// The two station files, what makes each, and every program's words for a
// station file that can't be used: ROTAKO's line on stderr after its
// screen, hri-rotctld's start-up error and hri-dta show's error.  Each
// program has its own shape of sentence (the daemon writes to a log, hri-dta
// names the file it was given, ROTAKO gives the command that mends it), but
// the names, the makers and the reasons are said here and nowhere else.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "config/records.h"
#include "config/station_file.h"

namespace hri {

struct StationFileKind {
  const char* name;          // the file's name
  std::size_t record_size;   // the bytes of its record
  const char* record;        // the record's kind, as hri-dta's command names it
  const char* contents;      // what it holds, in a few words
  const char* dos_program;   // the station's own program that writes it
  const char* make_command;  // hri-dta's command that writes a good one (without -o)
};

inline constexpr StationFileKind kSetupFile = {"ASEMTIED.DTA", kSetupRecordSize,
                                               "setup",        "station setup",
                                               "ASEMTIED.COM", "hri-dta setup --lpt 1"};
inline constexpr StationFileKind kConstantsFile = {
    "ROTAOPAR.DTA",
    kConstantsRecordSize,
    "constants",
    "azimuth constants",
    "ROTOPAR.COM/SUUNTA",
    "hri-dta constants --base B --top T --per-degree K --ccw-stop A --cw-stop C --guard G"};

inline constexpr const char* kSetupFileName = kSetupFile.name;
inline constexpr const char* kConstantsFileName = kConstantsFile.name;

// Why, in a few words: "missing", "not a regular file", "write-protected",
// "shorter than 23 bytes (it has 5)", "unreadable (Permission denied)".
std::string describe(const StationFileFailure& failure);

// ROTAKO's line: "ASEMTIED.DTA in /home/oh2xx: missing; make it with:
// hri-dta setup --lpt 1 -o ASEMTIED.DTA": which file, in which directory
// (absolute), why, and the command that makes a good one.
std::string station_file_hint(const std::filesystem::path& dir, const StationFileFailure& failure,
                              const StationFileKind& kind);

// hri-rotctld's error: the file, the fault and the program that writes it
// ("ROTAOPAR.DTA not found in /etc/hri: the azimuth constants file is
// written by ROTOPAR.COM/SUUNTA (or hri-dta constants)").
std::string station_file_error(const std::filesystem::path& dir, const StationFileFailure& failure,
                               const StationFileKind& kind);

// hri-dta show's error for the file it was given; record names the record
// the file was read as ("setup", "constants"), where that is known.
std::string shown_file_error(const std::string& file, const StationFileFailure& failure,
                             const char* record);
// hri-dta show's note on a file it shows but ROTAKO would not use.
std::string write_protected_note(const std::string& file);

}  // namespace hri
