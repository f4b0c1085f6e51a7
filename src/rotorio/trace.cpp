// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/unique_fd.h"
#include "rotorio/backends.h"
#include "rotorio/trace_line.h"

namespace hri {

namespace {

// Bytes of pending text at which record() writes out even when the mode is not kEveryLine, which
// bounds the memory a long run takes.
constexpr std::size_t kKeepAtMost = 64 * 1024;

// The lines of rotorio/trace_line.h.
class TextTraceFormat : public TraceFormat {
 public:
  void access(std::string& out, double t, bool is_out, std::uint16_t address,
              std::uint8_t value) override {
    // Rounded to the nearest microsecond: 0.0001236 s becomes 124. A time at or below zero is
    // written as 0, since the line has no form for a sign.
    trace::append_line(out, {t > 0 ? std::llround(t * 1e6) : 0, is_out, address, value});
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
  // The format's opening text only goes into pending_; it reaches the file with the first
  // write-out.
  pending_.reserve(256);
  format_->start(pending_);
}

TracingPortIo::TracingPortIo(PortIo& inner, TraceFile out, Clock& clock, std::string trace_path,
                             Flush flush, std::unique_ptr<TraceFormat> format)
    : TracingPortIo(inner, out.get(), clock, std::move(trace_path), flush, std::move(format)) {
  owned_ = std::move(out);
}

TracingPortIo::~TracingPortIo() {
  // After a failure the file gets nothing more, not even the closing time.
  if (failed()) return;
  format_->reached(pending_, clock_.now());
  write_pending();
}

void TracingPortIo::drop_on_failure(std::function<void(const std::string&)> tell) {
  tell_drop_ = std::move(tell);
}

bool TracingPortIo::write_pending() {
  const bool written = write_all(::fileno(out_), pending_);
  // clear() leaves errno alone, so write_out can still read the cause of a failed write.
  pending_.clear();  // after a failure nothing more is written
  return written;
}

void TracingPortIo::flush() {
  if (!failed()) {
    format_->reached(pending_, clock_.now());
    write_out();
  }
  // Thrown on each flush after a failure, whether it happened just now or in an earlier record().
  // With a drop handler set, the failure has already been told and the port work continues.
  if (failed() && !tell_drop_) throw PortFailure(failure_);
}

// fix is the advice that ends the message. It is used only without a drop handler, as a dropped
// trace needs no action to go on.
void TracingPortIo::fail(const std::string& why, const char* fix) {
  pending_.clear();
  const std::string what =
      "cannot write the port trace" + (path_.empty() ? "" : " " + path_) + ": " + why + "; ";
  if (tell_drop_) {
    failure_ = what + "the trace is dropped, the port work goes on without it";
    tell_drop_(failure_);
  } else {
    failure_ = what + fix;
  }
}

void TracingPortIo::write_out() {
  if (pending_.empty() || write_pending()) return;
  // Saved at once, before the calls that build the message can change it.
  const int err = errno;
  fail(std::strerror(err), (err == ENOSPC || err == EDQUOT)
                               ? "free space there, or unset HRI_TRACE"
                               : "trace to a file that can be written, or unset HRI_TRACE");
}

void TracingPortIo::record(bool is_out, double t, std::uint16_t address, std::uint8_t value) {
  if (failed()) return;
  // Written as a negated less-than so that a NaN time is refused as well.
  if (!(t < static_cast<double>(trace::kLongestRun))) {
    fail("the time has passed " + std::to_string(trace::kLongestRun) +
             " seconds, the longest a trace line holds",
         "unset HRI_TRACE, or run the program afresh");
    return;
  }
  format_->access(pending_, t, is_out, address, value);
  if (mode_ == Flush::kEveryLine || pending_.size() >= kKeepAtMost) write_out();
}

std::uint8_t TracingPortIo::in(std::uint16_t address) {
  // The clock is read before the access, so the line gives the time it began. Recording comes
  // after it: an access that throws leaves no line, and a read's value is known only then.
  const double t = clock_.now();
  const std::uint8_t v = inner_.in(address);
  record(false, t, address, v);
  return v;
}

void TracingPortIo::out(std::uint16_t address, std::uint8_t value) {
  const double t = clock_.now();
  inner_.out(address, value);
  record(true, t, address, value);
}

}  // namespace hri
