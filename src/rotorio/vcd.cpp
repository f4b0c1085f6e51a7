// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/vcd.h"

#include <cmath>
#include <ctime>
#include <optional>

#include "rotorio/rotor_port.h"

namespace hri::vcd {

namespace {

using Reg = PortRegister::Reg;
constexpr Reg kData = Reg::kData;
constexpr Reg kStatus = Reg::kStatus;
constexpr Reg kControl = Reg::kControl;

// A line's position in kLines is also its variable index in id(), so the header, access() and
// restart() all have to walk this one table in the same order.
struct Line {
  const char* name;
  Reg reg;
  std::uint8_t mask;
  bool inverted;  // the pin carries the register bit inverted
  bool viewed;    // one of the lines a timing view opens on
};

// In the order GTKWave and sigrok list them.
constexpr Line kLines[] = {
    {"D0", kData, 0x01, false, false},
    {"D1", kData, 0x02, false, false},
    {"D2", kData, 0x04, false, false},
    {"D3", kData, 0x08, false, false},
    {"D4", kData, 0x10, false, false},
    {"D5", kData, 0x20, false, false},
    {"D6", kData, 0x40, false, false},
    {"D7", kData, 0x80, false, false},
    {"strobe_pin1", kControl, kStrobe, true, true},
    {"autofeed_pin14", kControl, 0x02, true, false},
    {"init_pin16", kControl, 0x04, false, false},
    {"card_select_pin17", kControl, kCardSelect, true, true},
    {"irq_enable_c4", kControl, 0x10, false, false},
    {"data_input_c5", kControl, 0x20, false, false},
    {"control_present_pin11", kStatus, kPresent, true, true},
    {"control_ready_pin13", kStatus, kReady, false, true},
    {"sweep_inhibit_pin15", kStatus, kInhibit, false, true},
};
constexpr int kLineCount = static_cast<int>(sizeof kLines / sizeof kLines[0]);
constexpr int kPerSet = kLineCount + 1;  // the lines and the data bus

// Indexed by PortRegister::Set. The header's scopes and viewed_variables() both take their names
// from here, so a viewed name always matches a declared one.
constexpr const char* kSetNames[2] = {"LPT1", "LPT2"};
constexpr const char* kBusName = "data";

// One printable character per variable: 17 lines and the bus, twice.
char id(int set, int index) { return static_cast<char>('!' + set * kPerSet + index); }
// The bus takes the index just after the lines: with 17 lines and 18 identifiers a set, LPT1's bus
// is '!' + 17 = '2' and LPT2's is '!' + 35 = 'D'.
char bus_id(int set) { return id(set, kLineCount); }

void append_ticks(std::string& out, std::int64_t ticks) {
  out += '#';
  out += std::to_string(ticks);
  out += '\n';
}

}  // namespace

void Encoder::header(std::string& out, std::string_view version, std::string_view date) {
  if (!date.empty()) {
    out += "$date\n  ";
    out += date;
    out += "\n$end\n";
  }
  out += "$version\n  ";
  out += version;
  out += "\n$end\n$timescale 1 ns $end\n";
  for (int s = 0; s < 2; ++s) {
    out += "$scope module ";
    out += kSetNames[s];
    out += " $end\n";
    for (int i = 0; i < kLineCount; ++i) {
      out += "$var wire 1 ";
      out += id(s, i);
      out += ' ';
      out += kLines[i].name;
      out += " $end\n";
    }
    out += "$var real 64 ";
    out += bus_id(s);
    out += ' ';
    out += kBusName;
    out += " $end\n$upscope $end\n";
  }
  // Only the wires start as x; the bus is a real, which has no unknown value, so it stays unset
  // until the first data access.
  out += "$enddefinitions $end\n#0\n$dumpvars\n";
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < kLineCount; ++i) {
      out += 'x';
      out += id(s, i);
      out += '\n';
    }
  out += "$end\n";
  // The header has just written #0 with the x values under it, so a first access at tick 0 is
  // moved on to #1 and does not overwrite them.
  stamp_ = 0;
  stamp_has_changes_ = true;
}

// Opens the stamp that the caller's changes go under; time never runs backwards. With changes
// already at 5, an access at tick 3 or 5 is stamped 6. If reached() wrote the stamp, it has no
// changes yet, and an access at that same tick goes under it without a second stamp line.
void Encoder::stamp_for_change(std::string& out, std::int64_t ticks) {
  std::int64_t t = ticks > stamp_ ? ticks : stamp_;
  if (t == stamp_ && stamp_has_changes_) t = stamp_ + 1;
  if (t != stamp_) {
    append_ticks(out, t);
    stamp_ = t;
  }
  stamp_has_changes_ = true;
  changed_since_reached_ = true;
}

bool Encoder::access(std::string& out, std::int64_t ticks, std::uint16_t address,
                     std::uint8_t value) {
  const std::optional<PortRegister> w = decode_port_address(address);
  if (!w) return false;
  const int set = static_cast<int>(w->set);
  Register& r = registers_[set][static_cast<int>(w->reg)];
  // A register not yet seen counts as changed in every bit, so all its lines leave x even when the
  // value is 0. After that only the difference counts: 0x01 to 0x03 gives 0x02, and only D1 is
  // written.
  const std::uint8_t changed = r.known ? static_cast<std::uint8_t>(r.value ^ value) : 0xFF;
  // Still true: the address belongs to a port, there is just nothing new to show.
  if (changed == 0) return true;
  bool stamped = false;
  for (int i = 0; i < kLineCount; ++i) {
    const Line& line = kLines[i];
    if (line.reg != w->reg || (changed & line.mask) == 0) continue;
    // Stamped at the first changed line only, so all lines of one access share a tick, and an
    // access that changes only bits without a line writes no stamp.
    if (!stamped) stamp_for_change(out, ticks);
    stamped = true;
    const bool bit = (value & line.mask) != 0;
    out += (bit != line.inverted) ? '1' : '0';
    out += id(set, i);
    out += '\n';
  }
  // D0 to D7 cover all eight bits, so a change of this register has always passed through the loop
  // above and been stamped before the bus value is written.
  if (w->reg == kData) {
    out += 'r';
    out += std::to_string(value);
    out += ' ';
    out += bus_id(set);
    out += '\n';
  }
  r.known = true;
  r.value = value;
  return true;
}

void Encoder::reached(std::string& out, std::int64_t ticks) {
  if (!changed_since_reached_) return;
  // The stamp must lie after the last changes for them to last at least one tick: with changes at
  // 8, reached at 8 writes #9.
  const std::int64_t t = ticks > stamp_ ? ticks : stamp_ + 1;
  append_ticks(out, t);
  stamp_ = t;
  stamp_has_changes_ = false;
  changed_since_reached_ = false;
}

void Encoder::restart(std::string& out, std::int64_t ticks) {
  stamp_for_change(out, ticks);
  for (int s = 0; s < 2; ++s) {
    // Forgetting the values makes the next access of each register write all its lines again, even
    // if the value is the same as before the restart.
    for (Register& r : registers_[s]) r.known = false;
    for (int i = 0; i < kLineCount; ++i) {
      out += 'x';
      out += id(s, i);
      out += '\n';
    }
  }
}

namespace {

// Seconds to nanoseconds, rounded to the nearest: 0.25 gives 250000000. Zero and negative times
// become tick 0.
std::int64_t to_ticks(double t) {
  return t > 0 ? static_cast<std::int64_t>(std::llround(t * static_cast<double>(kTicksPerSecond)))
               : 0;
}

class VcdTraceFormat : public TraceFormat {
 public:
  void start(std::string& out) override {
    // Stays empty when the local time cannot be had, and header() then leaves out the $date
    // section.
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr)
      std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
    encoder_.header(out, "HRI port trace, written live", date);
  }
  // The unnamed flag is not used, and an access outside both port sets leaves the output as it
  // was.
  void access(std::string& out, double t, bool, std::uint16_t address,
              std::uint8_t value) override {
    encoder_.access(out, to_ticks(t), address, value);
  }
  void reached(std::string& out, double t) override { encoder_.reached(out, to_ticks(t)); }

 private:
  Encoder encoder_;
};

}  // namespace

std::vector<std::string> viewed_variables(PortRegister::Set set) {
  const std::string scope = std::string(kSetNames[static_cast<int>(set)]) + ".";
  std::vector<std::string> names{scope + kBusName};
  for (const Line& line : kLines)
    if (line.viewed) names.push_back(scope + line.name);
  return names;
}

std::unique_ptr<TraceFormat> vcd_trace_format() { return std::make_unique<VcdTraceFormat>(); }

}  // namespace hri::vcd
