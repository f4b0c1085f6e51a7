// SPDX-License-Identifier: GPL-2.0-or-later
// The station files as the daemon reads them: record 0 of ASEMTIED.DTA and
// ROTAOPAR.DTA.  The one place where hri-rotctld opens them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/records.h"

namespace hri::rotctld {

struct StationFiles {
  SetupRecord setup;
  AzimuthConstants constants;
};

// Reads record 0 of ASEMTIED.DTA and ROTAOPAR.DTA in dir (a name differing
// only in letter case serves too); each is opened read-only, never as a
// terminal, without waiting, and must be a regular file.  Returns nothing
// and sets error to a message naming the file, the fault and the program
// that writes it when a file is missing, unreadable, not a regular file or
// short.
std::optional<StationFiles> load_station_files(const std::filesystem::path& dir,
                                               std::string& error);

}  // namespace hri::rotctld
