#include "rotctld/stations.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "config/startup.h"

namespace hri::rotctld {

namespace {

// Reads the first size bytes of the station file name in dir; false with a
// message when that can't be done.
bool read_station_record(const std::filesystem::path& dir, const char* name,
                         const char* contents, const char* writer, std::uint8_t* record,
                         std::size_t size, std::string& error) {
  const std::filesystem::path path = find_station_file(dir, name);
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    const int err = errno;
    if (err == ENOENT)
      error = std::string(name) + " not found in " + dir.string() + ": the " + contents +
              " file is written by " + writer;
    else
      error = "cannot open " + path.string() + ": " + std::strerror(err);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path.string() + " is not a regular file";
    return false;
  }
  const long got = read_record_bytes(fd.get(), record, size);
  if (got < 0) {
    const int err = errno;
    error = "cannot read " + path.string() + ": " + std::strerror(err);
    return false;
  }
  if (static_cast<std::size_t>(got) < size) {
    error = path.string() + " is " + std::to_string(got) + " bytes long, shorter than its " +
            std::to_string(size) + "-byte record: write it again with " + writer;
    return false;
  }
  return true;
}

}  // namespace

std::optional<StationFiles> load_station_files(const std::filesystem::path& dir,
                                               std::string& error) {
  std::array<std::uint8_t, kSetupRecordSize> setup{};
  std::array<std::uint8_t, kConstantsRecordSize> constants{};
  if (!read_station_record(dir, kSetupFileName, "station setup",
                           "ASEMTIED.COM (or hri-dta setup)", setup.data(), setup.size(), error))
    return std::nullopt;
  if (!read_station_record(dir, kConstantsFileName, "azimuth constants",
                           "ROTOPAR.COM/SUUNTA (or hri-dta constants)", constants.data(),
                           constants.size(), error))
    return std::nullopt;
  StationFiles files;
  files.setup = decode_setup_record(setup.data());
  files.constants = decode_constants_record(constants.data());
  return files;
}

}  // namespace hri::rotctld
