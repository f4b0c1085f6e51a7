// SPDX-License-Identifier: GPL-2.0-or-later
// `hri-trace check`: every strobed write of a text port trace against the
// interface's sequence: card select, data, strobe up, strobe down, the data
// unchanged while the strobe is high and the strobe low between writes.
// "Strobe up" is control bit 0 set (pin 1 low on the cable).
//
// Prints one line per latched value and one per violation, then a summary
// of the timing: strobe widths, the intervals of detection sweeps (values
// 0, 1, 2 ... latched one after another into one card) and the waits
// between status reads (the control-ready polls).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "durations.h"
#include "rotorio/card.h"
#include "trace_reader.h"

namespace hri::trace {

class Checker {
 public:
  explicit Checker(std::FILE* out) : out_(out) {}
  // The accesses in trace order, with their line numbers.  A time before
  // the one of the access before starts a new run of a program.  False
  // (nothing done) for an address in neither port set.
  bool feed(const Access& access, long line);
  // The end of the trace: what is still open is a violation.
  void finish();
  // The timing summary and the counts.
  void print_summary();

  std::uint64_t latched() const { return latched_; }
  std::uint64_t violations() const { return violations_; }

 private:
  struct PortState {
    bool control_known = false;
    std::uint8_t control = 0;
    bool selected = false;  // a card select written in this run
    bool data_known = false;
    std::uint8_t data = 0;
    bool data_waiting = false;  // written, not latched yet
    long data_line = 0;
    bool selected_after_data = false;
    long select_line = 0;
    bool strobe_high = false;
    std::int64_t strobe_up = 0;
    long strobe_line = 0;
    // the detection sweep under way
    bool sweeping = false;
    Card sweep_card = kDirectionCard;
    int sweep_value = 0;
    std::int64_t last_latch = 0;
    // the status register
    bool status_read = false;
    std::int64_t last_status_read = 0;
  };

  std::FILE* out_;
  std::array<PortState, 2> ports_{};
  std::int64_t last_time_ = -1;
  long run_ = 1;
  std::uint64_t latched_ = 0;
  std::uint64_t violations_ = 0;
  Durations strobe_widths_;
  Durations sweep_intervals_;
  Durations status_waits_;

  void control_write(PortState& p, int set, const Access& a, long line);
  void data_write(PortState& p, int set, const Access& a, long line);
  void latch(PortState& p, int set, const Access& a, long line);
  void end_of_run();
  void violation(int set, std::int64_t micros, long line, const std::string& what);
};

// Reads the whole trace through a Checker printing to out; the number of
// violations.  Throws TraceError for a malformed line or an address in
// neither port set.
std::uint64_t check_trace(Reader& reader, std::FILE* out);

}  // namespace hri::trace
