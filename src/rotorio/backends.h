// SPDX-License-Identifier: GPL-2.0-or-later
// The back ends behind PortIo, and the port trace between them and the port
// layer.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "rotorio/port_io.h"
#include "rotorio/settings.h"
#include "rotorio/trace_format.h"

namespace hri {

// The back end named by the settings:
//   sim    - the simulated interface, on the given clock;
//   ppdev  - /dev/parportN through the ppdev driver, opened and claimed at the
//            first access (LPT1 and LPT2 devices from the settings);
//   ioport - ioperm/inb/outb; ioperm is taken here, at once, for both port
//            sets, and root rights gained through sudo or set-user-ID are
//            dropped right after it, before any file is opened.
// Throws PortFailure when the back end can't be had (ioport at once, ppdev
// at its first access).
std::unique_ptr<PortIo> open_backend(const PortSettings& settings, Clock& clock);

// Writes each access to out in the trace format, then passes it on; the
// format is by default one line per access, the line of rotorio/trace_line.h.
// An access is traced once the back end has made it, so one that fails there
// doesn't show.
//
// kEveryLine writes each access to the file at once.  kOnFlush keeps the
// text until flush() (or the end of the tracer); the programs flush before
// every wait (a key read or a millisecond delay), so that the file is
// complete whenever the program waits and when it ends, Ctrl-C included, at
// a fraction of the cost.
//
// A trace that can't be written (disk full ...) never stops the port work
// midway: the access is made, the trace stops there, and what follows is
// passed on untraced, so that a strobed write under way is finished.  The
// failure is acted on between sequences: flush(), which the programs call
// before every wait, throws PortFailure naming the path (trace_path) from
// then on.  With drop_on_failure() the trace is dropped instead: the port
// work goes on untraced and flush() never fails.
//
// A time the trace line can't hold (beyond kLongestRun seconds, a warped
// clock run very long) is a failure the same way.
struct TraceFileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using TraceFile = std::unique_ptr<std::FILE, TraceFileCloser>;

class TracingPortIo : public PortIo {
 public:
  enum class Flush { kEveryLine, kOnFlush };
  TracingPortIo(PortIo& inner, std::FILE* out, Clock& clock, std::string trace_path = {},
                Flush flush = Flush::kEveryLine, std::unique_ptr<TraceFormat> format = nullptr);
  // The same, owning the file: closed once the last text is written.
  TracingPortIo(PortIo& inner, TraceFile out, Clock& clock, std::string trace_path, Flush flush,
                std::unique_ptr<TraceFormat> format);
  ~TracingPortIo() override;  // writes what is kept
  TracingPortIo(const TracingPortIo&) = delete;
  TracingPortIo& operator=(const TracingPortIo&) = delete;

  std::uint8_t in(std::uint16_t address) override;
  void out(std::uint16_t address, std::uint8_t value) override;
  // Writes the lines kept so far; throws PortFailure when that fails, or
  // when the trace failed earlier (unless it is dropped on failure).
  void flush();
  // On a failure the trace is dropped: tell (once) gets the message, the
  // port work goes on untraced.  For a service that must outlive its trace.
  void drop_on_failure(std::function<void(const std::string&)> tell);
  // Whether the trace failed (and is no longer written).
  bool failed() const { return !failure_.empty(); }

 private:
  TraceFile owned_;
  PortIo& inner_;
  std::FILE* out_;
  Clock& clock_;
  std::string path_;
  Flush mode_;
  std::unique_ptr<TraceFormat> format_;
  std::string pending_;
  std::string failure_;  // why the trace stopped; empty while it works
  std::function<void(const std::string&)> tell_drop_;

  void record(bool is_out, double t, std::uint16_t address, std::uint8_t value);
  void write_out();  // on a failure: the trace stops, failure_ says why
  void fail(const std::string& why, const char* fix);
  bool write_pending();
};

}  // namespace hri
