// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/station_failures.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace hri {

namespace fs = std::filesystem;

namespace {

// The directory as the user can find it: absolute, without "." steps.
std::string shown_directory(const fs::path& dir) {
  std::error_code ec;
  // The error_code overload reports a failure in ec instead of throwing. Normalising turns
  // "/srv/hri/." into "/srv/hri/", which is why the loop below strips trailing slashes; its size
  // check keeps the root "/" whole.
  fs::path p = fs::absolute(dir, ec).lexically_normal();
  // On a failure the directory is shown as the caller gave it.
  if (ec) p = dir;
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Returning a std::string copies the text at once, as a later strerror call may overwrite the
// buffer it points to.
std::string system_error_text(int error_number) { return std::strerror(error_number); }

// "ROTOPAR.COM/SUUNTA (or hri-dta constants)"
std::string writers(const StationFileKind& kind) {
  return std::string(kind.dos_program) + " (or hri-dta " + kind.record + ")";
}

}  // namespace

std::string describe(const StationFileFailure& f) {
  const std::string because = f.error_number != 0 ? system_error_text(f.error_number) : "";
  switch (f.problem) {
    case StationFileProblem::kMissing:
      // ENOENT adds nothing to "missing", so only other errors are spelled out, such as ESTALE,
      // which open_station_file sets when the file was replaced between check and open.
      return f.error_number == 0 || f.error_number == ENOENT ? "missing"
                                                             : "missing (" + because + ")";
    case StationFileProblem::kNotRegularFile:
      return "not a regular file";
    case StationFileProblem::kUnreadable:
      return "unreadable (" + because + ")";
    case StationFileProblem::kWriteProtected:
      return "write-protected";
    case StationFileProblem::kTooShort:
      return "shorter than " + std::to_string(f.record_size) + " bytes (it has " +
             std::to_string(f.size) + ")";
  }
  // Reached only by a value outside the enumeration. With no default label in the switch, a
  // compiler can warn when a new problem has no case.
  return "unusable";
}

std::string station_file_hint(const fs::path& dir, const StationFileFailure& f,
                              const StationFileKind& kind) {
  // The name comes from the path looked at, not from kind.name: find_station_file may have settled
  // on a case variant such as rotaopar.dta, and the commands must name the file that is there.
  const std::string name = f.path.filename().string();
  // The command carries the bare file name, so it works on the current directory; the finished
  // line names the directory to run it in.
  const std::string make = std::string(kind.make_command) + " -o " + name;
  std::string remedy;
  struct stat there {};
  switch (f.problem) {
    case StationFileProblem::kMissing:
      // A name that is there but leads nowhere (a dangling link, a loop of
      // links) is written over only with --force.
      remedy = "make it with: " + make + (::lstat(f.path.c_str(), &there) == 0 ? " --force" : "");
      break;
    case StationFileProblem::kNotRegularFile:
      // No --force here, since the object is removed first and the name is then free. The remedies
      // below leave the old file in place and so add --force when making it again.
      remedy = "remove it and make the file with: " + make;
      break;
    case StationFileProblem::kUnreadable:
      remedy =
          "allow reading with: chmod u+r " + name + ", or make it again with: " + make + " --force";
      break;
    case StationFileProblem::kWriteProtected:
      remedy = "ROTAKO uses only a file it may write; allow writing with: chmod u+w " + name +
               ", or make it again with: " + make + " --force";
      break;
    case StationFileProblem::kTooShort:
      remedy = "make it again with: " + make + " --force";
      break;
  }
  return name + " in " + shown_directory(dir) + ": " + describe(f) + "; " + remedy;
}

// Shows paths as they were given, without making them absolute as station_file_hint does.
std::string station_file_error(const fs::path& dir, const StationFileFailure& f,
                               const StationFileKind& kind) {
  const std::string path = f.path.string();
  switch (f.problem) {
    case StationFileProblem::kMissing:
      // Nothing usable was found, so the message gives the standard name from kind and the
      // directory searched, not f.path.
      return std::string(kind.name) + " not found in " + dir.string() + ": the " + kind.contents +
             " file is written by " + writers(kind);
    case StationFileProblem::kUnreadable:
      return "cannot open " + path + ": " + system_error_text(f.error_number);
    case StationFileProblem::kTooShort:
      return path + " is " + std::to_string(f.size) + " bytes long, shorter than its " +
             std::to_string(f.record_size) + "-byte record: write it again with " + writers(kind);
    case StationFileProblem::kNotRegularFile:
    case StationFileProblem::kWriteProtected:
      // These two have no sentence of their own and share the one after the switch, with
      // describe() supplying the reason.
      break;
  }
  return path + ": " + describe(f) + "; write it again with " + writers(kind);
}

std::string shown_file_error(const std::string& file, const StationFileFailure& f,
                             const char* record) {
  switch (f.problem) {
    case StationFileProblem::kNotRegularFile:
      return file + " is not a regular file";
    case StationFileProblem::kTooShort:
      return file + " has " + std::to_string(f.size) + " bytes, fewer than the " +
             std::to_string(f.record_size) + "-byte " + record +
             " record (ROTAKO counts it as missing)";
    case StationFileProblem::kMissing:
    case StationFileProblem::kUnreadable:
    case StationFileProblem::kWriteProtected:
      // These three share the closing sentence, which rests on error_number. open_station_file and
      // read_station_record give each of them the system's number or one they choose, such as
      // EACCES when the permission bits alone refuse.
      break;
  }
  return "can't open " + file + ": " + system_error_text(f.error_number);
}

std::string write_protected_note(const std::string& file) {
  return file + " is write-protected; ROTAKO counts it as missing";
}

}  // namespace hri
