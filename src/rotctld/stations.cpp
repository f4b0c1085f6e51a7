// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/stations.h"

#include <variant>

#include "config/station_failures.h"
#include "config/station_file.h"

namespace hri::rotctld {

namespace {

// Record 0 of the station file of this kind in dir; nothing, with the
// error to log, when it can't be had.  The daemon reads station files it may
// not write (a service's files in /etc belong to root), so a write-protected
// file is used.
std::optional<std::vector<std::uint8_t>> read_record(const std::filesystem::path& dir,
                                                     const StationFileKind& kind,
                                                     std::string& error) {
  StationFileRules rules;
  rules.write_protected_is_missing = false;
  auto result = read_station_file(dir, kind.name, kind.record_size, rules);
  if (auto* file = std::get_if<StationFile>(&result)) return std::move(file->record);
  error = station_file_error(dir, std::get<StationFileFailure>(result), kind);
  return std::nullopt;
}

}  // namespace

std::optional<StationFiles> load_station_files(const std::filesystem::path& dir,
                                               std::string& error) {
  const auto setup = read_record(dir, kSetupFile, error);
  if (!setup) return std::nullopt;
  const auto constants = read_record(dir, kConstantsFile, error);
  if (!constants) return std::nullopt;
  StationFiles files;
  files.setup = decode_setup_record(setup->data());
  files.constants = decode_constants_record(constants->data());
  return files;
}

}  // namespace hri::rotctld
