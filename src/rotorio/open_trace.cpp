// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/open_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "rotorio/vcd.h"

namespace hri {

bool is_vcd_path(const std::string& path) {
  // Without this, size() - 4 would wrap round for a shorter path and substr would throw.
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".vcd";
}

namespace {

// What a file that is not a regular one is, for the message.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

[[noreturn]] void refuse_kind(const std::string& path, mode_t mode) {
  throw PortFailure("HRI_TRACE: " + path + " is not a regular file (" + kind_of(mode) +
                    "); give a file that can be written, or unset HRI_TRACE");
}

}  // namespace

std::unique_ptr<TracingPortIo> open_trace(const std::string& path, PortIo& inner, Clock& clock,
                                          TracingPortIo::Flush flush) {
  const bool vcd = is_vcd_path(path);
  // Only a regular file, or a new one: a FIFO would hold the program up at
  // the open or at a write, a device or a socket is no trace.  Looked at
  // before the open (which would truncate a device), and again on what was
  // opened, without waiting (a FIFO that appeared in between).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) refuse_kind(path, st.st_mode);
  // A VCD holds one run: it starts afresh.  Text lines are appended.  Never
  // the controlling terminal, not passed on.
  const int mode = vcd ? O_TRUNC : O_APPEND;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | mode, 0666);
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    refuse_kind(path, st.st_mode);
  }
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  TraceFile file(fd >= 0 ? ::fdopen(fd, vcd ? "w" : "a") : nullptr);
  if (!file) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw PortFailure("HRI_TRACE: cannot open " + path +
                      (vcd ? " for writing: " : " for appending: ") + std::strerror(err) +
                      "; give a file that can be written, or unset HRI_TRACE");
  }
  return std::make_unique<TracingPortIo>(inner, std::move(file), clock, path, flush,
                                         vcd ? vcd::vcd_trace_format() : text_trace_format());
}

}  // namespace hri
