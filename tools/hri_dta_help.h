// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta's help texts: the whole tool's and each command's.
#pragma once

namespace hri::dta {

extern const char* const kTopHelp;
extern const char* const kShowHelp;
extern const char* const kSetupHelp;
extern const char* const kConstantsHelp;
extern const char* const kEncodeHelp;
extern const char* const kDecodeHelp;

}  // namespace hri::dta
