// SPDX-License-Identifier: GPL-2.0-or-later
// Finding, checking, opening and reading a station file (ASEMTIED.DTA,
// ROTAOPAR.DTA): the one way every program of the set gets at them.
//
// A station file is looked up by its exact name, or else by a name that
// differs only in letter case (files copied from DOS are often lower case).
// It is checked before it is opened: the name is first resolved to an
// O_PATH descriptor, which opens nothing, and the object it holds must be a
// regular file whose permission bits, and the system's own check, allow
// reading and (unless the caller allows a write-protected file) writing, so
// that a write-protected file counts as missing for root too.  That same
// object is then opened (through /proc/self/fd), read-only, never as a
// controlling terminal and not passed on to other programs: a name swapped
// after the check opens no device or pipe.  Without /proc it is opened by
// its name, without blocking, and must still be the object checked.  Only
// the first record is read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/unique_fd.h"

namespace hri {

// Why a station file can't be used.
enum class StationFileProblem {
  kMissing,         // no such file, a dangling link, or one that can't be looked at
  kNotRegularFile,  // a directory, device, pipe or socket
  kUnreadable,      // reading is refused or fails (error_number says how)
  kWriteProtected,  // the permission bits or the system refuse writing
  kTooShort,        // fewer bytes than one record
};

struct StationFileFailure {
  StationFileProblem problem = StationFileProblem::kMissing;
  std::filesystem::path path;   // the file looked at
  int error_number = 0;         // the system's error, where there was one
  std::uint64_t size = 0;       // kTooShort: the bytes the file holds
  std::size_t record_size = 0;  // kTooShort: the bytes one record needs
};

struct StationFileRules {
  // A file whose permission bits forbid writing counts as missing: the rule
  // of ROTAKO's start-up, which is the default.  hri-dta show allows it.
  bool write_protected_is_missing = true;
};

// A station file opened and checked; the descriptor is still open.
struct OpenStationFile {
  std::filesystem::path path;
  UniqueFd fd;
  struct stat status {};  // of the opened descriptor
};

// A station file's first record, read from an open, checked file.
struct StationFile {
  std::filesystem::path path;
  UniqueFd fd;            // still open: close_station_file() reports a failed close
  struct stat status {};  // size, permission bits, modification time
  std::vector<std::uint8_t> record;
};

// The system calls by which a station file is looked at and opened: the
// system's own, or a test's, which can show the checks a system without
// /proc, a name swapped between the check and the open, or sizes and inode
// numbers beyond 32 bits.  Each answers as the system call does (-1 with
// errno set on a failure).
class StationFileSys {
 public:
  virtual ~StationFileSys() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;
  virtual int stat(const char* path, struct stat* st) = 0;
};

// The system's own calls.
StationFileSys& system_station_file_sys();

// Whether a and b are the same name but for ASCII letter case, in every
// locale (a Turkish one's own rules pair I with a dotless i, not with i).
bool same_name_but_case(std::string_view a, std::string_view b);

// The file called name in dir: the exact name if anything of that name is
// there (a file, directory, link or anything else); otherwise a name that
// differs from it only in ASCII letter case; dir / name when there is none.
// Of several case variants (and no exact name) the first in byte order is
// taken ("ASEMTIED.dta" before "Asemtied.DTA" before "asemtied.dta"), so
// that the choice does not depend on the directory's order.
std::filesystem::path find_station_file(const std::filesystem::path& dir, const std::string& name);

// Checks path, opens it and checks the opened descriptor.
std::variant<OpenStationFile, StationFileFailure> open_station_file(
    const std::filesystem::path& path, const StationFileRules& rules = {},
    StationFileSys& sys = system_station_file_sys());

// Reads the first record_size bytes of an open station file.
std::variant<StationFile, StationFileFailure> read_station_record(OpenStationFile file,
                                                                  std::size_t record_size);

// The whole way from a directory: finds name in dir, checks and opens it,
// and reads its first record_size bytes.
std::variant<StationFile, StationFileFailure> read_station_file(const std::filesystem::path& dir,
                                                                const std::string& name,
                                                                std::size_t record_size,
                                                                const StationFileRules& rules = {});

}  // namespace hri
