// ROTAKO's start-up: the screen set up, the setup record of ASEMTIED.DTA and
// the azimuth constants of ROTAOPAR.DTA loaded, and the constants screen
// shown until a key is pressed.  A file that can't be used ends the program
// (exit code 0) on a screen that names the file and the program making it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "config/records.h"
#include "console/console.h"

namespace hri {

struct StationSetup {
  std::int16_t setup_int_1 = 0;
  std::int16_t setup_int_2 = 0;
  std::int16_t lpt_number = 0;
  std::int16_t setup_int_4 = 0;
  std::int16_t setup_int_5 = 0;
  Real setup_real_1;
  Real setup_real_2_scaled;  // setup_real_2 / 1000, kept as a 6-byte real
  std::uint8_t setup_byte = 0;
};

struct FileTime {
  std::uint16_t year = 1980, month = 0, day = 0, hour = 0, minute = 0;
};

struct StationConfig {
  StationSetup setup;
  AzimuthConstants constants;
  FileTime constants_file_time;
};

// Finds a station file in dir: the exact name, or else one that differs only
// in letter case.  Gives dir/name when neither exists.
std::filesystem::path find_station_file(const std::filesystem::path& dir,
                                        const std::string& name);

// The whole start-up in dir (the current directory for ROTAKO).  Returns
// after the constants screen's key; otherwise ends the program.
StationConfig configuration_startup(Console& console,
                                    const std::filesystem::path& dir = ".");

}  // namespace hri
