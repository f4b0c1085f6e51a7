// SPDX-License-Identifier: GPL-2.0-or-later
// The locales the tests run the programs in: the Finnish ones (fi_FI.UTF-8,
// fi_FI.ISO-8859-1, fi_FI.ISO-8859-15) and a Turkish one (tr_TR.UTF-8, whose
// letter case pairs I with a dotless i).  Few machines have them all, so the
// build makes them with localedef into a directory of the build tree, for
// the programs to find through LOCPATH.
#pragma once

#include <string>

namespace hri::test {

// The directory holding the locales, for LOCPATH; empty when they are
// missing, with why in error.
std::string test_locale_dir(std::string* error = nullptr);

}  // namespace hri::test
