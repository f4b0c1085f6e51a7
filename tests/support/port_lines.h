// SPDX-License-Identifier: GPL-2.0-or-later
// What the port lines should show for a text port trace, worked out here
// on their own from the cable's pin-out, and what a VCD file shows: both as
// the series of states the lines go through, a repeated state dropped.
//
// A state holds, per port set (LPT1 then LPT2), the wires D0..D7,
// strobe_pin1, autofeed_pin14, init_pin16, card_select_pin17,
// irq_enable_c4, data_input_c5, control_present_pin11, control_ready_pin13,
// sweep_inhibit_pin15 as "0", "1" or "x", then the data bus as a number
// ("" while unknown).
#pragma once

#include <string>
#include <vector>

namespace hri::test {

using LineState = std::vector<std::string>;

// "LPT1.D0" ... "LPT1.data", "LPT2.D0" ... in the order of a state.
std::vector<std::string> port_line_names();

// The states after each access of the trace's lines.
std::vector<LineState> expected_states(const std::vector<std::string>& trace_lines);

// The states at the time stamps of a VCD text, by the names above; empty
// and error set when the text isn't a VCD of those lines.
std::vector<LineState> vcd_states(const std::string& vcd, std::string& error);

// Only the wires, unknown read as 0: what sigrok-cli's CSV shows.
std::vector<std::string> as_sigrok_rows(const std::vector<LineState>& states);

// sigrok-cli's CSV rows of the logic channels (comments and headers
// dropped, repeats dropped).
std::vector<std::string> sigrok_rows(const std::string& csv);

// The values latched into a card: the data bus at each rising edge of
// control bit 0 (pin 1 going from 1 to 0), per state series, for LPT1.
std::vector<int> latched_values(const std::vector<LineState>& states);

}  // namespace hri::test
