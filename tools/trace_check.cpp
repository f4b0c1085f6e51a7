// SPDX-License-Identifier: GPL-2.0-or-later
#include "trace_check.h"

#include <optional>

#include "base/hex.h"
#include "rotorio/card.h"
#include "rotorio/rotor_port.h"

namespace hri::trace {

// Reporting never stops the check: the violation is counted and printed, and the caller goes on.
// set counts from 0, so 0 prints as LPT1.
void Checker::violation(int set, std::int64_t micros, long line, const std::string& what) {
  ++violations_;
  std::fprintf(out_, "%s LPT%d violation at line %ld: %s\n", format_micros(micros).c_str(), set + 1,
               line, what.c_str());
}

bool Checker::feed(const Access& a, long line) {
  // Strictly earlier: accesses with equal times stay in one run. The old run is closed before
  // last_time_ moves on, so its leftover violations carry its own last time.
  if (a.micros < last_time_) {
    end_of_run();
    ++run_;
    std::fprintf(out_, "run %ld of a program from line %ld\n", run_, line);
  }
  last_time_ = a.micros;
  const std::optional<PortRegister> at = decode_port_address(a.address);
  if (!at) return false;
  const int set = static_cast<int>(at->set);
  PortState& p = ports_[set];
  switch (at->reg) {
    case PortRegister::Reg::kData:
      if (a.is_out) {
        data_write(p, set, a, line);
      } else {
        // A read tells what the register holds but doesn't set data_waiting: a strobe after it
        // latches the value and is still reported as having no data written.
        p.data_known = true;
        p.data = a.value;
      }
      break;
    case PortRegister::Reg::kControl:
      if (a.is_out) {
        control_write(p, set, a, line);
      } else {
        p.control_known = true;
        p.control = a.value;
      }
      break;
    case PortRegister::Reg::kStatus:
      if (!a.is_out) {
        // The first status read of a run has nothing before it to measure from, so n reads on a
        // port give n - 1 waits.
        if (p.status_read) status_waits_.add(a.micros - p.last_status_read);
        p.status_read = true;
        p.last_status_read = a.micros;
      }
      break;
  }
  return true;
}

// Compares with the state the earlier accesses left, then replaces it, so the checks must come
// before the assignments. One write gives at most one violation.
void Checker::data_write(PortState& p, int set, const Access& a, long line) {
  if (p.strobe_high && p.data_known && a.value != p.data) {
    violation(set, a.micros, line,
              "data changed from " + hex_text(p.data, 2) + " to " + hex_text(a.value, 2) +
                  " while the strobe was high (up at line " + std::to_string(p.strobe_line) + ")");
  } else if (p.data_waiting) {
    violation(set, a.micros, line,
              "strobe missing: " + hex_text(p.data, 2) + " written at line " +
                  std::to_string(p.data_line) + " was never latched");
  }
  p.data_known = true;
  p.data = a.value;
  p.data_waiting = true;
  p.data_line = line;
  p.selected_after_data = false;
}

void Checker::control_write(PortState& p, int set, const Access& a, long line) {
  // With the control register still unknown the strobe counts as low, so a first write with bit 0
  // set is a strobe up.
  const std::uint8_t before = p.control_known ? p.control : 0;
  const bool up = !(before & kStrobe) && (a.value & kStrobe);
  const bool down = (before & kStrobe) && !(a.value & kStrobe);
  const bool card_changed =
      p.control_known && Card::selected_by(before) != Card::selected_by(a.value);
  if (up) {
    // These three exclude each other, so a strobe gets at most one complaint about its card
    // select. The data check below is separate and can add a second.
    if (!p.selected) {
      violation(set, a.micros, line,
                std::string("strobe up with no card selected before it (") +
                    Card::selected_by(a.value).name() + " card by control bit 3)");
      p.selected = true;  // told once: from here on, the card control bit 3 chooses
    } else if (card_changed) {
      violation(set, a.micros, line, "card select changed with the strobe");
    } else if (p.selected_after_data) {
      violation(set, a.micros, line,
                "card selected at line " + std::to_string(p.select_line) +
                    ", after the data (line " + std::to_string(p.data_line) + ")");
    }
    if (!p.data_waiting)
      violation(set, a.micros, line,
                p.data_known ? "strobe up with no data written since the last one"
                             : "strobe up with the data register never written");
    // A value never seen can't be latched: the strobe then adds nothing to the latched count or to
    // a sweep.
    if (p.data_known) latch(p, set, a, line);
    p.strobe_high = true;
    p.strobe_up = a.micros;
    p.strobe_line = line;
    p.data_waiting = false;
    p.selected_after_data = false;
  } else if (down) {
    // A high strobe known only from a control read has no rise time, so its fall gives no width.
    if (p.strobe_high) strobe_widths_.add(a.micros - p.strobe_up);
    p.strobe_high = false;
  } else if (a.value & kStrobe) {
    if (card_changed)
      violation(set, a.micros, line, "card select changed while the strobe was high");
  } else {
    // A card select: control bit 0 low before and after.
    p.selected = true;
    // Only noted here and reported at the strobe up, which clears it. A data write in between
    // clears it too, since the select then precedes the newest data.
    if (p.data_waiting) {
      p.selected_after_data = true;
      p.select_line = line;
    }
  }
  p.control_known = true;
  p.control = a.value;
}

void Checker::latch(PortState& p, int set, const Access& a, long line) {
  (void)line;
  ++latched_;
  const Card card = Card::selected_by(a.value);
  std::fprintf(out_, "%s LPT%d %s card latched %s (%d)\n", format_micros(a.micros).c_str(), set + 1,
               card.name(), hex_text(p.data, 2).c_str(), p.data);
  // A sweep goes on only with the next value into the same card: 0, 1, 2 latched at 100, 150 and
  // 210 microseconds give the intervals 50 and 60.
  if (p.sweeping && card == p.sweep_card && p.data == p.sweep_value + 1) {
    sweep_intervals_.add(a.micros - p.last_latch);
    p.sweep_value = p.data;
  } else {
    // Any other value ends the sweep, and only a 0 starts a new one: after 0, 1, 2 a 5 leaves none
    // under way, and a following 6 adds no interval.
    p.sweeping = p.data == 0;
    p.sweep_card = card;
    p.sweep_value = 0;
  }
  p.last_latch = a.micros;
}

// Reports what each port left open, at the run's last time but with the line that opened it, then
// forgets the port's state so that nothing carries into the next run. Counts and durations stay,
// so the summary covers all runs.
void Checker::end_of_run() {
  for (int set = 0; set < 2; ++set) {
    PortState& p = ports_[set];
    if (p.strobe_high)
      violation(set, last_time_, p.strobe_line, "the strobe raised here is still high at the end");
    if (p.data_waiting)
      violation(set, last_time_, p.data_line,
                "strobe missing: " + hex_text(p.data, 2) + " written here was never latched");
    p = PortState{};
  }
}

void Checker::finish() { end_of_run(); }

void Checker::print_summary() {
  std::fprintf(out_, "latched values: %llu, violations: %llu\n",
               static_cast<unsigned long long>(latched_),
               static_cast<unsigned long long>(violations_));
  std::fprintf(out_, "strobe high: %s\n", strobe_widths_.summary().c_str());
  std::fprintf(out_, "detection sweep intervals: %s\n", sweep_intervals_.summary().c_str());
  std::fprintf(out_, "waits between status reads: %s\n", status_waits_.summary().c_str());
}

std::uint64_t check_trace(Reader& reader, std::FILE* out) {
  Checker checker(out);
  Access a;
  while (reader.next(a)) {
    if (!checker.feed(a, reader.line_number()))
      throw TraceError(reader.place() + ": " + outside_port_sets(a.address));
  }
  // Must come before the summary and the returned count, as it can still add violations.
  checker.finish();
  checker.print_summary();
  return checker.violations();
}

}  // namespace hri::trace
