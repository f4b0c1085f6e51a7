#include "trace_reader.h"

#include <cerrno>
#include <cstring>

namespace hri::trace {

bool Reader::next(Access& access) {
  char buf[kLongestLine + 2];
  std::size_t size = 0;
  bool too_long = false;
  int c = 0;
  while ((c = getc_unlocked(in_)) != EOF && c != '\n') {
    if (size < kLongestLine)
      buf[size++] = static_cast<char>(c);
    else
      too_long = true;
  }
  if (c == EOF) {
    if (std::ferror(in_)) throw TraceError("cannot read " + name_ + ": " + std::strerror(errno));
    if (size == 0 && !too_long) return false;
  }
  ++line_;
  if (too_long || !parse_line(buf, size, access))
    throw TraceError(place() + ": not a trace line (\"" + kLineForm + "\")");
  return true;
}

}  // namespace hri::trace
