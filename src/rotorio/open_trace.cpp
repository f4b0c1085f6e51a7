#include "rotorio/open_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "rotorio/vcd.h"

namespace hri {

bool is_vcd_path(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".vcd";
}

std::unique_ptr<TracingPortIo> open_trace(const std::string& path, PortIo& inner, Clock& clock,
                                          TracingPortIo::Flush flush) {
  const bool vcd = is_vcd_path(path);
  // A VCD holds one run: it starts afresh.  Text lines are appended.  Never
  // the controlling terminal, not passed on.
  const int mode = vcd ? O_TRUNC : O_APPEND;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | mode, 0666);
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
