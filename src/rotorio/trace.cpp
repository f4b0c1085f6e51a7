#include <cerrno>
#include <cstring>
#include <utility>

#include "rotorio/backends.h"

namespace hri {

TracingPortIo::TracingPortIo(PortIo& inner, std::FILE* out, Clock& clock, std::string trace_path)
    : inner_(inner), out_(out), clock_(clock), path_(std::move(trace_path)) {}

void TracingPortIo::check_usable() const {
  if (failed_) throw PortFailure("the port trace failed earlier: no further port access");
}

void TracingPortIo::record(const char* direction, double t, std::uint16_t address,
                           std::uint8_t value) {
  errno = 0;
  const bool ok = std::fprintf(out_, "%.6f %s 0x%03x 0x%02x\n", t, direction,
                               static_cast<unsigned>(address), static_cast<unsigned>(value)) > 0 &&
                  std::fflush(out_) == 0;
  if (ok) return;
  failed_ = true;
  const int err = errno != 0 ? errno : EIO;
  throw PortFailure("cannot write the port trace" + (path_.empty() ? "" : " " + path_) + ": " +
                    std::strerror(err) + "; free space there, or unset HRI_TRACE");
}

std::uint8_t TracingPortIo::in(std::uint16_t address) {
  check_usable();
  const double t = clock_.now();
  const std::uint8_t v = inner_.in(address);
  record("in", t, address, v);
  return v;
}

void TracingPortIo::out(std::uint16_t address, std::uint8_t value) {
  check_usable();
  const double t = clock_.now();
  inner_.out(address, value);
  record("out", t, address, value);
}

}  // namespace hri
