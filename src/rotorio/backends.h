// The back ends behind PortIo, and the port trace between them and the port
// layer.
#pragma once

#include <cstdio>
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
// format is by default one line per access:
// "<seconds since start, 6 decimals> <in|out> 0x<addr, 3 hex> 0x<value, 2 hex>".
// An access is traced once the back end has made it, so one that fails there
// doesn't show.
//
// kEveryLine writes each access to the file at once.  kOnFlush keeps the
// text until flush() (or the end of the tracer); the programs flush before
// every wait (a key read or a millisecond delay), so that the file is
// complete whenever the program waits and when it ends, Ctrl-C included, at
// a fraction of the cost.
//
// When the trace can't be written (disk full ...) PortFailure names the path
// (trace_path) and no further access is passed on.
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
  // Writes the lines kept so far; throws PortFailure when that fails.
  void flush();

 private:
  TraceFile owned_;
  PortIo& inner_;
  std::FILE* out_;
  Clock& clock_;
  std::string path_;
  Flush mode_;
  std::unique_ptr<TraceFormat> format_;
  std::string pending_;
  bool failed_ = false;

  void check_usable() const;
  void record(bool is_out, double t, std::uint16_t address, std::uint8_t value);
  void write_out();  // throws PortFailure when the text can't be written
  bool write_pending();
};

}  // namespace hri
