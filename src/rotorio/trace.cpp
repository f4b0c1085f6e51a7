#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "rotorio/backends.h"

namespace hri {

namespace {

constexpr std::size_t kKeepAtMost = 64 * 1024;
constexpr char kHex[] = "0123456789abcdef";

// "<seconds>.<6 decimals> <in|out> 0x<3 hex> 0x<2 hex>\n", appended to line.
void format_line(std::string& line, double t, const char* direction, std::uint16_t address,
                 std::uint8_t value) {
  const long long us = t > 0 ? std::llround(t * 1e6) : 0;
  char buf[64];
  char* p = buf + sizeof buf;
  *--p = '\n';
  *--p = kHex[value & 0xF];
  *--p = kHex[value >> 4];
  *--p = 'x';
  *--p = '0';
  *--p = ' ';
  *--p = kHex[address & 0xF];
  *--p = kHex[(address >> 4) & 0xF];
  *--p = kHex[(address >> 8) & 0xF];
  *--p = 'x';
  *--p = '0';
  *--p = ' ';
  const std::size_t dlen = std::strlen(direction);
  p -= dlen;
  std::memcpy(p, direction, dlen);
  *--p = ' ';
  long long frac = us % 1000000;
  for (int i = 0; i < 6; ++i, frac /= 10) *--p = static_cast<char>('0' + frac % 10);
  *--p = '.';
  long long secs = us / 1000000;
  do {
    *--p = static_cast<char>('0' + secs % 10);
    secs /= 10;
  } while (secs > 0);
  line.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

class TextTraceFormat : public TraceFormat {
 public:
  void access(std::string& out, double t, bool is_out, std::uint16_t address,
              std::uint8_t value) override {
    format_line(out, t, is_out ? "out" : "in", address, value);
  }
};

}  // namespace

std::unique_ptr<TraceFormat> text_trace_format() { return std::make_unique<TextTraceFormat>(); }

TracingPortIo::TracingPortIo(PortIo& inner, std::FILE* out, Clock& clock, std::string trace_path,
                             Flush flush, std::unique_ptr<TraceFormat> format)
    : inner_(inner),
      out_(out),
      clock_(clock),
      path_(std::move(trace_path)),
      mode_(flush),
      format_(format ? std::move(format) : text_trace_format()) {
  // Text goes to the descriptor directly: nothing of ours waits in the stream.
  std::fflush(out_);
  pending_.reserve(256);
  format_->start(pending_);
}

TracingPortIo::TracingPortIo(PortIo& inner, TraceFile out, Clock& clock, std::string trace_path,
                             Flush flush, std::unique_ptr<TraceFormat> format)
    : TracingPortIo(inner, out.get(), clock, std::move(trace_path), flush, std::move(format)) {
  owned_ = std::move(out);
}

TracingPortIo::~TracingPortIo() {
  if (failed_) return;
  format_->reached(pending_, clock_.now());
  write_pending();
}

void TracingPortIo::check_usable() const {
  if (failed_) throw PortFailure("the port trace failed earlier: no further port access");
}

bool TracingPortIo::write_pending() {
  const int fd = ::fileno(out_);
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      pending_.erase(0, done);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
  return true;
}

void TracingPortIo::flush() {
  check_usable();
  format_->reached(pending_, clock_.now());
  write_out();
}

void TracingPortIo::write_out() {
  if (pending_.empty() || write_pending()) return;
  const int err = errno;
  failed_ = true;
  const char* fix = (err == ENOSPC || err == EDQUOT)
                        ? "free space there, or unset HRI_TRACE"
                        : "trace to a file that can be written, or unset HRI_TRACE";
  throw PortFailure("cannot write the port trace" + (path_.empty() ? "" : " " + path_) + ": " +
                    std::strerror(err) + "; " + fix);
}

void TracingPortIo::record(bool is_out, double t, std::uint16_t address, std::uint8_t value) {
  format_->access(pending_, t, is_out, address, value);
  if (mode_ == Flush::kEveryLine || pending_.size() >= kKeepAtMost) write_out();
}

std::uint8_t TracingPortIo::in(std::uint16_t address) {
  check_usable();
  const double t = clock_.now();
  const std::uint8_t v = inner_.in(address);
  record(false, t, address, v);
  return v;
}

void TracingPortIo::out(std::uint16_t address, std::uint8_t value) {
  check_usable();
  const double t = clock_.now();
  inner_.out(address, value);
  record(true, t, address, value);
}

}  // namespace hri
