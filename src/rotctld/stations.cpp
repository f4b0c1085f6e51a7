#include "rotctld/stations.h"

#include <cstring>
#include <variant>

#include "config/startup.h"
#include "config/station_file.h"

namespace hri::rotctld {

namespace {

// Record 0 of the station file name in dir; nothing, with a message naming
// the file, the fault and the program that writes it, when it can't be had.
// The daemon reads station files it may not write (a service's files in
// /etc belong to root), so a write-protected file is used.
std::optional<std::vector<std::uint8_t>> read_record(const std::filesystem::path& dir,
                                                     const char* name, const char* contents,
                                                     const char* writer, std::size_t size,
                                                     std::string& error) {
  StationFileRules rules;
  rules.write_protected_is_missing = false;
  auto result = read_station_file(dir, name, size, rules);
  if (auto* file = std::get_if<StationFile>(&result)) return std::move(file->record);
  const auto& failure = std::get<StationFileFailure>(result);
  const std::string path = failure.path.string();
  switch (failure.problem) {
    case StationFileProblem::kMissing:
      error = std::string(name) + " not found in " + dir.string() + ": the " + contents +
              " file is written by " + writer;
      break;
    case StationFileProblem::kUnreadable:
      error = "cannot open " + path + ": " + std::strerror(failure.error_number);
      break;
    case StationFileProblem::kTooShort:
      error = path + " is " + std::to_string(failure.size) + " bytes long, shorter than its " +
              std::to_string(size) + "-byte record: write it again with " + writer;
      break;
    default:
      error = path + ": " + describe(failure) + "; write it again with " + writer;
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<StationFiles> load_station_files(const std::filesystem::path& dir,
                                               std::string& error) {
  const auto setup = read_record(dir, kSetupFileName, "station setup",
                                 "ASEMTIED.COM (or hri-dta setup)", kSetupRecordSize, error);
  if (!setup) return std::nullopt;
  const auto constants =
      read_record(dir, kConstantsFileName, "azimuth constants",
                  "ROTOPAR.COM/SUUNTA (or hri-dta constants)", kConstantsRecordSize, error);
  if (!constants) return std::nullopt;
  StationFiles files;
  files.setup = decode_setup_record(setup->data());
  files.constants = decode_constants_record(constants->data());
  return files;
}

}  // namespace hri::rotctld
