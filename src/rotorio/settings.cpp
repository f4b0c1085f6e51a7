// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/settings.h"

#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

namespace hri {

namespace {

// The numbers of HRI_SIM, each a plain decimal within its range, both ends
// included.  timewarp's top keeps the simulated time within what a trace
// line holds for 11 days of running (10^9 seconds at 1000 times as fast).
struct NumberKey {
  const char* key;
  // A pointer to member, so that one branch of parse_sim_settings can check and store every
  // numeric key.
  double SimSettings::*field;
  double min;
  double max;
  // The text for messages only. It has to agree with min and max, which do the checking.
  const char* range;
};
// A row here is enough for a new numeric key to be parsed, range-checked and listed by bad_sim.
// The flag keys are not in the table: they are spelled out both in bad_sim's text and in
// parse_sim_settings.
constexpr NumberKey kNumberKeys[] = {
    {"position", &SimSettings::position, 0, 255, "0..255"},
    {"speed", &SimSettings::speed, 0.001, 100000, "0.001..100000"},
    {"timewarp", &SimSettings::timewarp, 1, 1000, "1..1000"},
};

[[noreturn]] void bad_sim(const std::string& what) {
  std::string accepts =
      "it accepts comma-separated key=value items: present=0|1, inhibit=0|1, "
      "auto=0|1";
  for (const NumberKey& k : kNumberKeys) accepts += std::string(", ") + k.key + "=" + k.range;
  throw SettingsError("HRI_SIM: " + what + "; " + accepts +
                      " (plain decimal numbers, the ends included), e.g. "
                      "HRI_SIM=position=40,speed=10");
}

// A plain decimal number: digits, optionally a point and more digits.  No
// sign, exponent, spaces, hex, inf or nan: what a user types for a count.
// The form checked, from_chars gives the nearest double on every machine
// (arithmetic digit by digit would round differently on x87).
std::optional<double> parse_decimal(std::string_view s) {
  // The scan settles the form before any conversion, because from_chars by itself would also take
  // a minus sign, "inf" or "nan". At most one point may appear, and at least one digit must, so
  // "1.2.3", "." and the empty string all give nullopt.
  bool point = false;
  bool digits = false;
  for (char c : s) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  // A number too large for a double comes back as an error code, and the end test makes sure the
  // whole string was used.
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Exactly "0" or "1"; "true", "01" and an empty value all end in bad_sim. That call never returns,
// which is why no return follows it.
bool parse_flag(const std::string& key, const std::string& value) {
  if (value == "0") return false;
  if (value == "1") return true;
  bad_sim(key + "=" + value + " is not 0 or 1");
}

// The pointer is into the constant table, so it stays valid; nullptr means the key is not numeric.
const NumberKey* number_key(const std::string& key) {
  for (const NumberKey& k : kNumberKeys)
    if (key == k.key) return &k;
  return nullptr;
}

// Unset and empty are the same: the default.
const char* value_of(const std::function<const char*(const char*)>& getenv_fn, const char* name) {
  const char* v = getenv_fn(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

}  // namespace

SimSettings parse_sim_settings(const std::string& text) {
  SimSettings sim;
  std::set<std::string> seen;
  std::size_t start = 0;
  // Without this return the loop would take the empty text for one empty item and refuse it.
  if (text.empty()) return sim;
  // start may equal the size, so that a trailing comma is caught: in "speed=5," the comma is at 7,
  // start becomes 8, and the empty item there is refused.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;

    if (item.empty()) bad_sim("an empty item in \"" + text + "\"");
    // The split is at the first '=', so "speed=1=2" has the value "1=2", which parse_decimal then
    // refuses.
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) bad_sim("\"" + item + "\" has no '='");
    const std::string key = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    // A repeated key is refused even when both values agree; insert reports false for a key
    // already in the set.
    if (!seen.insert(key).second) bad_sim("\"" + key + "\" is given twice");

    if (key == "present") {
      sim.present = parse_flag(key, value);
    } else if (key == "inhibit") {
      sim.inhibit = parse_flag(key, value);
    } else if (key == "auto") {
      sim.automatic = parse_flag(key, value);
    } else if (const NumberKey* number = number_key(key)) {
      const auto n = parse_decimal(value);
      // Both ends are accepted: position=255 passes, position=255.1 does not.
      if (!n || *n < number->min || *n > number->max)
        bad_sim(key + "=" + value + " is not a number " + number->range);
      sim.*(number->field) = *n;
    } else {
      bad_sim("unknown key \"" + key + "\"");
    }
    if (comma == text.size()) break;
  }
  return sim;
}

PortSettings parse_port_settings(const std::function<const char*(const char*)>& getenv_fn) {
  PortSettings s;
  if (const char* port = value_of(getenv_fn, "HRI_PORT")) {
    const std::string_view v = port;
    if (v == "sim") {
      s.backend = PortSettings::Backend::kSim;
    } else if (v == "ppdev") {
      s.backend = PortSettings::Backend::kPpdev;
    } else if (v == "ioport") {
      s.backend = PortSettings::Backend::kIoport;
    } else {
      throw SettingsError("HRI_PORT: \"" + std::string(v) +
                          "\" is no back end; it accepts sim (the simulated interface, the "
                          "default), ppdev (/dev/parportN) or ioport (raw I/O ports, needs root)");
    }
  }
  // An unset or empty variable leaves the default path in place. The path is not checked here.
  if (const char* p = value_of(getenv_fn, "HRI_PPDEV_LPT1")) s.ppdev_lpt1 = p;
  if (const char* p = value_of(getenv_fn, "HRI_PPDEV_LPT2")) s.ppdev_lpt2 = p;
  // Parsed whichever back end is chosen, so a malformed HRI_SIM stops a ppdev or ioport run too.
  if (const char* sim = value_of(getenv_fn, "HRI_SIM")) s.sim = parse_sim_settings(sim);
  if (const char* trace = value_of(getenv_fn, "HRI_TRACE")) s.trace_path = trace;
  return s;
}

std::string backend_label(PortSettings::Backend backend) {
  switch (backend) {
    case PortSettings::Backend::kSim:
      return "simulated interface";
    case PortSettings::Backend::kPpdev:
      return "ppdev";
    case PortSettings::Backend::kIoport:
      return "I/O ports";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

}  // namespace hri
