// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the composition that the programs and hri-rotctld share: the
// platform settings, the back end they name and the port trace in front of
// it.  The back end is opened first (ioperm, when asked for, and the root
// drop happen there), so that every file after it, the trace included, is
// opened without root rights.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/failure.h"
#include "rotorio/backends.h"
#include "rotorio/port_io.h"
#include "rotorio/settings.h"

namespace hri {

// Why the stack can't be had: the message for stderr; the exit code is 2.
class PortStackError : public Failure {
 public:
  using Failure::Failure;
};

// HRI_PORT, HRI_PPDEV_*, HRI_SIM and HRI_TRACE from the environment; throws
// PortStackError with the settings' own message for a bad value.
PortSettings port_settings_from_environment();

// The warp of the clock the settings ask for (HRI_SIM's timewarp, 1 else).
double clock_warp(const PortSettings& settings);

struct PortStackOptions {
  TracingPortIo::Flush trace_flush = TracingPortIo::Flush::kEveryLine;
  // Root rights from sudo are given up whatever the back end (not only
  // after ioperm): for a program that must never read a file as root.
  bool drop_root_from_sudo = false;
  // Set: a trace that can't be written is dropped and this gets its message
  // (once); the port work goes on.  Unset: the trace's failure ends the
  // program at its next wait (TracingPortIo::flush).
  std::function<void(const std::string&)> on_trace_dropped;
};

// The back end and the trace, owned together; io() is what the port layer
// talks to.  The trace goes before the back end when the stack ends.
struct PortStack {
  std::unique_ptr<PortIo> backend;
  std::unique_ptr<TracingPortIo> tracing;  // null without HRI_TRACE

  PortIo& io() { return tracing ? static_cast<PortIo&>(*tracing) : *backend; }
  PortStack() = default;
  PortStack(PortStack&&) = default;
  PortStack& operator=(PortStack&&) = default;
  ~PortStack() {
    tracing.reset();
    backend.reset();
  }
};

// Opens the back end on clock, then the trace (text lines appended, or a
// Value Change Dump for a path ending in .vcd).  Throws PortStackError with
// the back end's PortFailure message, or with the trace's
// "HRI_TRACE: cannot open ..." message.
PortStack open_port_stack(const PortSettings& settings, Clock& clock,
                          const PortStackOptions& options = {});

// The two halves of open_port_stack, for a caller with a check to make in
// between: the back end alone, then the trace in front of it (when the
// settings name one).
PortStack open_backend_stack(const PortSettings& settings, Clock& clock,
                             const PortStackOptions& options = {});
void add_trace(PortStack& stack, const PortSettings& settings, Clock& clock,
               const PortStackOptions& options = {});

}  // namespace hri
