// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's start-up: the screen set up, the setup record of ASEMTIED.DTA and
// the azimuth constants of ROTAOPAR.DTA loaded, and the constants screen
// shown until a key is pressed.  A file that can't be used ends the program
// (exit code 0) on a screen that names the file and the program making it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "config/records.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "console/console.h"

namespace hri {

struct FileTime {
  std::uint16_t year = 1980, month = 0, day = 0, hour = 0, minute = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// A moment as the constants screen shows a file's time: local time, to the
// minute; 1980 and the rest 0 where no local time can be had.
FileTime file_time_at(std::time_t moment);

struct StationConfig {
  SetupRecord setup;
  Real setup_real_2_scaled;  // setup.setup_real_2 / 1000, kept as a 6-byte real
  AzimuthConstants constants;
  FileTime constants_file_time;
};

// The whole start-up in dir (the current directory for ROTAKO).  Returns
// after the constants screen's key; otherwise ends the program.
StationConfig configuration_startup(Console& console, const std::filesystem::path& dir = ".");

// The steps of the start-up, each as its screen shows it.
//
// A station file is used only when it passes read_station_file's checks
// (a regular file that may be read and written by its permission bits, so a
// write-protected file counts as missing for root too, holding at least a
// whole record); it is opened read-only and only the record's bytes are
// read.  A file that can't be used leaves a line for stderr with the
// console (station_file_hint) before its screen ends the program.
SetupRecord setup_load(Console& console, const std::filesystem::path& dir);
void constants_load(Console& console, const std::filesystem::path& dir, AzimuthConstants& constants,
                    FileTime& constants_file_time);
[[noreturn]] void setup_missing_screen(Console& console);
// problem_file_name is cut to 14 characters, program_hint to 60.
[[noreturn]] void missing_or_invalid_screen(Console& console, std::string problem_file_name,
                                            std::string program_hint);
void constants_screen(Console& console, const AzimuthConstants& constants,
                      const FileTime& constants_file_time);

// Closes a station file; a failed close raises the system's error number.
void close_station_file(int fd);

}  // namespace hri
