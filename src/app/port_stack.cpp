#include "app/port_stack.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/unique_fd.h"
#include "rotorio/ioport.h"

namespace hri {

PortSettings port_settings_from_environment() {
  try {
    return parse_port_settings([](const char* var) -> const char* { return std::getenv(var); });
  } catch (const SettingsError& e) {
    throw PortStackError(e.what());
  }
}

double clock_warp(const PortSettings& settings) {
  return settings.backend == PortSettings::Backend::kSim ? settings.sim.timewarp : 1.0;
}

PortStack open_port_stack(const PortSettings& settings, Clock& clock,
                          const PortStackOptions& options) {
  PortStack stack;
  try {
    stack.backend = open_backend(settings, clock);
    if (options.drop_root_from_sudo) drop_privileges(*real_privilege_sys(), true);
  } catch (const PortFailure& e) {
    throw PortStackError(e.what());
  }
  if (settings.trace_path) {
    const std::string& path = *settings.trace_path;
    // Opened for appending only, never as the controlling terminal, not passed on.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    int err = errno;
    if (fd) {
      stack.trace_file.reset(::fdopen(fd.get(), "a"));
      err = errno;
      if (stack.trace_file) fd.release();  // the stream owns it now
    }
    if (!stack.trace_file)
      throw PortStackError("HRI_TRACE: cannot open " + path + " for appending: " +
                           std::strerror(err) +
                           "; give a file that can be written, or unset HRI_TRACE");
    stack.tracing = std::make_unique<TracingPortIo>(*stack.backend, stack.trace_file.get(), clock,
                                                    path, options.trace_flush);
  }
  return stack;
}

}  // namespace hri
