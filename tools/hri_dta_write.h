// Writing a station file so that nothing is lost: through a hidden
// temporary file (.NAME.XXXXXX) in the same directory, renamed into place,
// so that the target is either the old file or the whole new one.  The
// temporary file goes away however the write ends: on an error, and on
// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ (after which the program
// still ends by that signal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hri::dta {

// Without force an existing target is kept and the write refused; a
// directory, device, pipe or socket is never replaced (a symbolic link is:
// the link itself).  Failures are thrown as Failure.
void write_file_safely(const std::string& target, const std::uint8_t* data, std::size_t size,
                       bool force);

}  // namespace hri::dta
