// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/run_error.h"
#include "exerciser/control_rule.h"
#include "hri_dta_numbers.h"

namespace hri::dta {

namespace {

// The directions D (degrees from the counter-clockwise stop, 0..360) at
// which the control rule can take its extremes.  The rule follows the line
// command_per_degree * D + command_base except where the line, or the line
// moved by one fold (top - base), meets the top, the base or a guard: there
// it jumps.  So the extremes lie at D = 0, D = 360 and beside each such
// point; "beside" is a billionth of a degree either way.
std::vector<long double> critical_directions(const AzimuthConstants& c) {
  std::vector<long double> d = {0, 360};
  const long double base = c.command_base.value(), top = c.command_top.value();
  const long double k = c.command_per_degree.value(), guard = c.guard_band.value();
  if (k == 0) return d;
  const long double span = top - base;
  constexpr long double kBeside = 1e-9L;
  for (const long double edge : {top, base, top - guard, base + guard}) {
    for (const long double fold : {0.0L, span, -span}) {
      const long double at = (edge + fold - base) / k;
      for (const long double x : {at - kBeside, at, at + kBeside})
        if (std::isfinite(x) && x >= 0 && x <= 360) d.push_back(x);
    }
  }
  return d;
}

}  // namespace

std::vector<std::string> constants_warnings(const AzimuthConstants& c) {
  std::vector<std::string> w;
  if (c.command_top <= c.command_base)
    w.push_back("--top (" + format_value(c.command_top) + ") is not above --base (" +
                format_value(c.command_base) +
                "): the control numbers can't fold back into base..top");
  if (c.command_per_degree == Real(0))
    w.push_back(
        std::string("--per-degree is 0: every direction gives the same control number, and ROTAKO "
                    "stops on its constants screen with run-time error ") +
        (c.guard_band == Real(0) ? "207" : "200"));

  // The rule itself, as ROTAKO runs it, with the counter-clockwise stop at 0
  // so that the direction given is D.
  AzimuthConstants from_stop = c;
  from_stop.ccw_stop_direction = Real(0);
  long double lo = 0, hi = 0;
  bool first = true;
  try {
    for (const long double d : critical_directions(c)) {
      const long double n = control_number(from_stop, Real(d)).value();
      lo = first ? n : std::min(lo, n);
      hi = first ? n : std::max(hi, n);
      first = false;
    }
  } catch (const RunError& e) {
    w.push_back("the constants overflow the control number: ROTAKO stops with run-time error " +
                std::to_string(e.code));
    return w;
  }
  // The card gets the rounded number's low 8 bits.
  if (std::round(lo) < 0 || std::round(hi) > 255) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "the constants can give control numbers from %.1Lf to %.1Lf, outside 0..255 "
                  "(the card takes only the low 8 bits)",
                  lo, hi);
    w.push_back(buf);
  }
  return w;
}

}  // namespace hri::dta
