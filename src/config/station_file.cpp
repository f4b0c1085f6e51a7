// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/station_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace hri {

namespace fs = std::filesystem;

namespace {

StationFileFailure failure(StationFileProblem problem, const fs::path& path, int error_number = 0) {
  StationFileFailure f;
  f.problem = problem;
  f.path = path;
  f.error_number = error_number;
  return f;
}

StationFileFailure too_short(const fs::path& path, std::uint64_t size, std::size_t record_size) {
  StationFileFailure f = failure(StationFileProblem::kTooShort, path);
  f.size = size;
  f.record_size = record_size;
  return f;
}

// The permission bits and the system's own check for the effective user
// (at where, a name of the checked file): nothing when the file may be read
// (and written, where the rules ask it).
std::optional<StationFileFailure> check_rights(const fs::path& path, const std::string& where,
                                               const struct stat& st,
                                               const StationFileRules& rules) {
  if ((st.st_mode & 0444) == 0) return failure(StationFileProblem::kUnreadable, path, EACCES);
  if (::faccessat(AT_FDCWD, where.c_str(), R_OK, AT_EACCESS) != 0)
    return failure(StationFileProblem::kUnreadable, path, errno);
  if (!rules.write_protected_is_missing) return std::nullopt;
  // Root may write whatever the bits say: the bits decide, for root too.
  if ((st.st_mode & 0222) == 0) return failure(StationFileProblem::kWriteProtected, path, EACCES);
  if (::faccessat(AT_FDCWD, where.c_str(), W_OK, AT_EACCESS) != 0)
    return failure(StationFileProblem::kWriteProtected, path, errno);
  return std::nullopt;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A name that leads to the very object held by pinned (an O_PATH
// descriptor): its /proc/self/fd entry, or, where /proc is not there, the
// name itself (the object opened by it is then compared with the one held).
std::string name_of_pinned(StationFileSys& sys, const UniqueFd& pinned, const struct stat& st,
                           const fs::path& path) {
  const std::string entry = "/proc/self/fd/" + std::to_string(pinned.get());
  struct stat via {};
  if (sys.stat(entry.c_str(), &via) == 0 && same_file(via, st)) return entry;
  return path.string();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

class SystemStationFileSys : public StationFileSys {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
};

}  // namespace

StationFileSys& system_station_file_sys() {
  static SystemStationFileSys sys;  // no state: the calls go straight to the system
  return sys;
}

bool same_name_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

fs::path find_station_file(const fs::path& dir, const std::string& name) {
  const fs::path exact = dir / name;
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;

  const std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  if (!d) return exact;
  std::string found;
  while (const dirent* entry = ::readdir(d.get())) {
    if (same_name_but_case(entry->d_name, name) && (found.empty() || found > entry->d_name))
      found = entry->d_name;
  }
  return found.empty() ? exact : dir / found;
}

std::variant<OpenStationFile, StationFileFailure> open_station_file(const fs::path& path,
                                                                    const StationFileRules& rules,
                                                                    StationFileSys& sys) {
  // Held first by an O_PATH descriptor, which opens nothing (no device acts,
  // no pipe is joined): what the name leads to is looked at through it, and
  // only a regular file is then opened, through the descriptor, so that a
  // name swapped meanwhile changes nothing.
  const UniqueFd pinned(sys.open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!pinned) return failure(StationFileProblem::kMissing, path, errno);
  struct stat checked {};
  if (sys.fstat(pinned.get(), &checked) != 0)
    return failure(StationFileProblem::kUnreadable, path, errno);
  if (!S_ISREG(checked.st_mode)) return failure(StationFileProblem::kNotRegularFile, path);
  const std::string where = name_of_pinned(sys, pinned, checked, path);
  if (auto refused = check_rights(path, where, checked, rules)) return *refused;

  OpenStationFile file;
  file.path = path;
  file.fd.reset(sys.open(where.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.fd) {
    const int err = errno;
    return failure(err == ENOENT ? StationFileProblem::kMissing : StationFileProblem::kUnreadable,
                   path, err);
  }
  if (sys.fstat(file.fd.get(), &file.status) != 0)
    return failure(StationFileProblem::kUnreadable, path, errno);
  // Opened by its name (no /proc) and replaced since the check.
  if (!same_file(file.status, checked)) return failure(StationFileProblem::kMissing, path, ESTALE);
  return file;
}

std::variant<StationFile, StationFileFailure> read_station_record(OpenStationFile open,
                                                                  std::size_t record_size) {
  if (static_cast<std::uint64_t>(open.status.st_size) < record_size)
    return too_short(open.path, static_cast<std::uint64_t>(open.status.st_size), record_size);
  StationFile file;
  file.record.assign(record_size, 0);
  const long got = read_all(open.fd.get(), file.record.data(), record_size);
  if (got < 0) return failure(StationFileProblem::kUnreadable, open.path, errno);
  if (static_cast<std::size_t>(got) < record_size)  // it shrank since
    return too_short(open.path, static_cast<std::uint64_t>(got), record_size);
  file.path = std::move(open.path);
  file.fd = std::move(open.fd);
  file.status = open.status;
  return file;
}

std::variant<StationFile, StationFileFailure> read_station_file(const fs::path& dir,
                                                                const std::string& name,
                                                                std::size_t record_size,
                                                                const StationFileRules& rules) {
  auto opened = open_station_file(find_station_file(dir, name), rules);
  if (auto* f = std::get_if<StationFileFailure>(&opened)) return *f;
  return read_station_record(std::move(std::get<OpenStationFile>(opened)), record_size);
}

}  // namespace hri
