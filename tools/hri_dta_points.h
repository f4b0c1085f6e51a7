// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta constants --point: the azimuth constants fitted to observed
// points (hri-calibrate's fit), for scripts and for stations that noted
// their points on paper.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/records.h"

namespace hri::dta {

// The constants fitted to the points ("N=BEARING": control number N,
// 0..255, latched with the antenna at BEARING degrees), the stops' bearings
// and the guard band (control-number units; five degrees' worth when none
// is given), each as the option's text.  Prints each point's D and residual
// on out, the fit's warnings on stderr.  A malformed value, or points that
// give no constants, is a UsageError.
AzimuthConstants fitted_constants(const std::vector<std::string>& points,
                                  const std::string& ccw_stop, const std::string& cw_stop,
                                  const std::optional<std::string>& guard, std::FILE* out);

}  // namespace hri::dta
