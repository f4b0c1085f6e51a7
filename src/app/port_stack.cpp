// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_stack.h"

#include <cstdlib>

#include "rotorio/ioport.h"
#include "rotorio/open_trace.h"

namespace hri {

// Builds port access in stages: settings come from the environment, the back end is opened on the
// clock, and the trace is then put in front of it. SettingsError and PortFailure are rethrown as
// PortStackError, so callers handle one kind of Failure. add_trace dereferences the back end, so
// open_backend_stack has to run first.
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

PortStack open_backend_stack(const PortSettings& settings, Clock& clock,
                             const PortStackOptions& options) {
  PortStack stack;
  try {
    stack.backend = open_backend(settings, clock);
    // If this throws, unwinding destroys stack and with it the back end just opened.
    if (options.drop_root_from_sudo) drop_privileges(*real_privilege_sys(), true);
  } catch (const PortFailure& e) {
    throw PortStackError(e.what());
  }
  return stack;
}

void add_trace(PortStack& stack, const PortSettings& settings, Clock& clock,
               const PortStackOptions& options) {
  if (!settings.trace_path) return;
  try {
    // Moving a PortStack leaves the back end object at the same address, so the trace made on it
    // here stays valid.
    stack.tracing = open_trace(*settings.trace_path, *stack.backend, clock, options.trace_flush);
    if (options.on_trace_dropped) stack.tracing->drop_on_failure(options.on_trace_dropped);
  } catch (const PortFailure& e) {
    throw PortStackError(e.what());
  }
}

PortStack open_port_stack(const PortSettings& settings, Clock& clock,
                          const PortStackOptions& options) {
  PortStack stack = open_backend_stack(settings, clock, options);
  add_trace(stack, settings, clock, options);
  return stack;
}

}  // namespace hri
