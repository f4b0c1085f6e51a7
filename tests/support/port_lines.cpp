// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/port_lines.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "rotorio/trace_line.h"

namespace hri::test {

namespace {

// One wire and the register bit behind it. An inverted wire shows the opposite of its bit: control
// bit 0 set means strobe_pin1 is at 0.
struct Pin {
  const char* name;
  int reg;  // 0 data, 1 status, 2 control
  int bit;
  bool inverted;
};

// The PC parallel port's pin-out.
const Pin kPins[] = {
    {"D0", 0, 0, false},
    {"D1", 0, 1, false},
    {"D2", 0, 2, false},
    {"D3", 0, 3, false},
    {"D4", 0, 4, false},
    {"D5", 0, 5, false},
    {"D6", 0, 6, false},
    {"D7", 0, 7, false},
    {"strobe_pin1", 2, 0, true},
    {"autofeed_pin14", 2, 1, true},
    {"init_pin16", 2, 2, false},
    {"card_select_pin17", 2, 3, true},
    {"irq_enable_c4", 2, 4, false},
    {"data_input_c5", 2, 5, false},
    {"control_present_pin11", 1, 7, true},
    {"control_ready_pin13", 1, 4, false},
    {"sweep_inhibit_pin15", 1, 3, false},
};
constexpr int kPinCount = sizeof kPins / sizeof kPins[0];
// A state has 17 wires and then the data bus for each port set, 18 entries in all. LPT1's bus is
// therefore entry 17, and LPT2 runs from 18 to its bus at 35.
constexpr int kPerSet = kPinCount + 1;
const unsigned kBase[2] = {0x378, 0x278};

// Drops a state only when it equals the one just before it; the same state may come back later in
// the series.
void push_new(std::vector<LineState>& states, const LineState& s) {
  if (states.empty() || states.back() != s) states.push_back(s);
}

// Writes a VCD real the way expected_states() writes the bus: 165.0 becomes "165", so both series
// can be compared as text.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// The index of a name here is its index in a LineState. vcd_states() builds its lookup from this
// list, so the order must follow kPins with the bus after each set.
std::vector<std::string> port_line_names() {
  std::vector<std::string> names;
  for (const char* set : {"LPT1", "LPT2"}) {
    for (const Pin& p : kPins) names.push_back(std::string(set) + "." + p.name);
    names.push_back(std::string(set) + ".data");
  }
  return names;
}

// Plays the trace into one running state and records it after each access. The series opens with
// the all-unknown state, and a wire stays "x" until its own register is accessed. Lines that don't
// parse are passed over.
std::vector<LineState> expected_states(const std::vector<std::string>& trace_lines) {
  int reg[2][3];
  for (auto& set : reg)
    for (int& r : set) r = -1;
  std::vector<LineState> states;
  LineState s(2 * kPerSet, "x");
  s[kPinCount] = s[kPerSet + kPinCount] = "";
  push_new(states, s);
  for (const std::string& line : trace_lines) {
    trace::Access access;
    if (!trace::parse_line(line.data(), line.size(), access)) continue;
    const unsigned addr = access.address;
    const unsigned value = access.value;
    for (int set = 0; set < 2; ++set) {
      // A set covers three addresses: 0x378 data, 0x379 status, 0x37A control. An access outside
      // both sets changes nothing, and push_new() then drops the repeat.
      if (addr < kBase[set] || addr > kBase[set] + 2) continue;
      const int r = addr == kBase[set] ? 0 : addr == kBase[set] + 1 ? 1 : 2;
      reg[set][r] = static_cast<int>(value);
      for (int i = 0; i < kPinCount; ++i) {
        if (kPins[i].reg != r) continue;
        const bool bit = (value >> kPins[i].bit) & 1;
        // With control value 0x01, bit 0 is 1 and strobe_pin1 is inverted, so the wire reads "0";
        // init_pin16, bit 2 and not inverted, reads "0" as well.
        s[set * kPerSet + i].assign(1, bit != kPins[i].inverted ? '1' : '0');
      }
      if (r == 0) s[set * kPerSet + kPinCount] = std::to_string(value);
    }
    push_new(states, s);
  }
  return states;
}

// Reads the text word by word in two phases: the definitions tie each VCD identifier to a state
// index, then the value changes update one running state. Any error returns an empty series with
// error set; on success error is left as it was.
std::vector<LineState> vcd_states(const std::string& vcd, std::string& error) {
  std::map<std::string, int> index_of;
  {
    const std::vector<std::string> names = port_line_names();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) index_of[names[i]] = i;
  }
  std::map<std::string, int> by_id;  // VCD identifier -> state index
  std::istringstream in(vcd);
  std::string word;
  std::string scope;
  bool definitions = true;
  LineState s(2 * kPerSet, "x");
  s[kPinCount] = s[kPerSet + kPinCount] = "";
  std::vector<LineState> states;
  bool any_stamp = false;
  while (in >> word) {
    if (definitions) {
      if (word == "$scope") {
        std::string kind;
        in >> kind >> scope;
      } else if (word == "$var") {
        std::string type, size, id, name;
        in >> type >> size >> id >> name;
        const auto it = index_of.find(scope + "." + name);
        if (it == index_of.end()) {
          error = "unknown variable " + scope + "." + name;
          return {};
        }
        by_id[id] = it->second;
      } else if (word == "$enddefinitions") {
        definitions = false;
      }
      continue;
    }
    if (word[0] == '$') continue;  // $dumpvars, $end ...
    if (word[0] == '#') {
      // The changes for a time stamp follow it, so its state is complete only when the next stamp
      // arrives. The first stamp has nothing to record yet, and the last state is pushed after the
      // loop.
      if (any_stamp) push_new(states, s);
      any_stamp = true;
      continue;
    }
    // A real value and its identifier are two words ("r165 !"), while a single bit and its
    // identifier are one ("1!").
    if (word[0] == 'r' || word[0] == 'R') {
      std::string id;
      in >> id;
      if (!by_id.count(id)) {
        error = "unknown identifier " + id;
        return {};
      }
      s[by_id[id]] = number(std::strtod(word.c_str() + 1, nullptr));
      continue;
    }
    const std::string id = word.substr(1);
    if (!by_id.count(id) || std::string("01xX").find(word[0]) == std::string::npos) {
      error = "unexpected value change " + word;
      return {};
    }
    s[by_id[id]] = std::string(1, static_cast<char>(word[0] == 'X' ? 'x' : word[0]));
  }
  if (definitions) {
    error = "no $enddefinitions";
    return {};
  }
  push_new(states, s);
  return states;
}

std::vector<std::string> as_sigrok_rows(const std::vector<LineState>& states) {
  std::vector<std::string> rows;
  for (const LineState& s : states) {
    std::string row;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
      // Skips entries 17 and 35, the two buses, leaving 34 columns.
      if (i % kPerSet == kPinCount) continue;
      if (!row.empty()) row += ',';
      row += s[i] == "1" ? "1" : "0";
    }
    // States that differed only in the bus number or in "x" against "0" give the same row here, so
    // repeats have to be dropped again.
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> sigrok_rows(const std::string& csv) {
  std::vector<std::string> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || (line[0] != '0' && line[0] != '1')) continue;
    if (rows.empty() || rows.back() != line) rows.push_back(line);
  }
  return rows;
}

std::vector<int> latched_values(const std::vector<LineState>& states) {
  std::vector<int> values;
  // This index counts on strobe_pin1 coming right after D0..D7 in kPins.
  const int strobe = 8;  // LPT1.strobe_pin1
  for (std::size_t i = 1; i < states.size(); ++i) {
    // Only a known 1 followed by a known 0 counts, so the first move out of "x" latches nothing.
    if (states[i - 1][strobe] == "1" && states[i][strobe] == "0")
      values.push_back(std::atoi(states[i][kPinCount].c_str()));
  }
  return values;
}

}  // namespace hri::test
