// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta, the station data file tool, as a function: the arguments as main
// gets them; output on stdout/stderr; gives the exit code.
#pragma once

namespace hri {

int hri_dta_main(int argc, char** argv);

}  // namespace hri
