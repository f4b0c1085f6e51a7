// SPDX-License-Identifier: GPL-2.0-or-later
#include "trace_reader.h"

#include <cerrno>
#include <cstring>

namespace hri::trace {

bool Reader::next(Access& access) {
  char buf[kLongestLine];
  std::size_t size = 0;
  int c = 0;
  // A line longer than any trace line is refused there and then: what
  // follows is not read (an endless line, /dev/zero, would never end).
  while ((c = getc_unlocked(in_)) != EOF && c != '\n') {
    if (size == kLongestLine) {
      ++line_;
      malformed();
    }
    buf[size++] = static_cast<char>(c);
  }
  if (c == EOF) {
    if (std::ferror(in_)) throw TraceError("cannot read " + name_ + ": " + std::strerror(errno));
    if (size == 0) return false;
  }
  ++line_;
  if (!parse_line(buf, size, access)) malformed();
  return true;
}

void Reader::malformed() const {
  throw TraceError(place() + ": not a trace line (\"" + kLineForm + "\")");
}

}  // namespace hri::trace
