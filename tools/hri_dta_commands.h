// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta's five commands, each given the arguments after its name; each
// gives the exit code or throws UsageError / FileError.
#pragma once

#include <string>
#include <vector>

namespace hri::dta {

using Arguments = std::vector<std::string>;

int show(const Arguments& args);       // every field of a station file
int setup(const Arguments& args);      // writes a setup record
int constants(const Arguments& args);  // writes an azimuth constants record
int encode(const Arguments& args);     // a number's six bytes
int decode(const Arguments& args);     // six bytes' value

}  // namespace hri::dta
