// SPDX-License-Identifier: GPL-2.0-or-later
// The port traffic as a Value Change Dump (IEEE 1364): what `hri-trace vcd`
// writes from a text trace and what HRI_TRACE=*.vcd writes live.
//
// Two scopes, LPT1 and LPT2, each with the lines of the cable at its level
// there (the register bit inverted where the port inverts it: strobe pin 1,
// auto feed pin 14, card select pin 17, control present pin 11):
//   D0..D7                 data pins 2..9
//   data                   the data register as one number (a `real`: a
//                          multi-bit vector stops sigrok's VCD reader)
//   strobe_pin1 autofeed_pin14 init_pin16 card_select_pin17
//   irq_enable_c4 data_input_c5   control register bits 4 and 5 (no pin)
//   control_present_pin11 control_ready_pin13 sweep_inhibit_pin15
// A line is unknown (x) until an access of its register shows its value;
// every read and every write shows one.  The timescale is 1 ns.  Changes
// of accesses at the same tick are placed one tick apart, in their order,
// so that every pulse shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rotorio/rotor_port.h"
#include "rotorio/trace_format.h"

namespace hri::vcd {

inline constexpr std::int64_t kTicksPerSecond = 1'000'000'000;

class Encoder {
 public:
  // $date (when given), $version, $timescale, the variables, all unknown.
  void header(std::string& out, std::string_view version, std::string_view date = {});
  // The changes an access of address shows at `ticks`.  False (nothing
  // written) when the address is in neither port set.
  bool access(std::string& out, std::int64_t ticks, std::uint16_t address, std::uint8_t value);
  // A time stamp after the last changes: the values hold until ticks.
  // Nothing when there was no change since the last one.
  void reached(std::string& out, std::int64_t ticks);
  // A new run of a program: every line unknown again, from ticks on.
  void restart(std::string& out, std::int64_t ticks);
  // The time of the last stamp written (-1 before the first).
  std::int64_t last_stamp() const { return stamp_; }

 private:
  struct Register {
    bool known = false;
    std::uint8_t value = 0;
  };
  std::array<std::array<Register, 3>, 2> registers_{};  // [port set][data, status, control]
  std::int64_t stamp_ = -1;
  bool stamp_has_changes_ = false;
  bool changed_since_reached_ = false;

  void stamp_for_change(std::string& out, std::int64_t ticks);
};

// The variables a timing view of one port set opens on, by their full
// names ("LPT1.data"): the data bus, the strobe, the card select and the
// three status lines, in that order.
std::vector<std::string> viewed_variables(PortRegister::Set set);

// The live trace in this form (HRI_TRACE=*.vcd).
std::unique_ptr<TraceFormat> vcd_trace_format();

}  // namespace hri::vcd
