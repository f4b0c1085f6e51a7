// The locales the tests run the programs in: the Finnish ones (fi_FI.UTF-8,
// fi_FI.ISO-8859-1, fi_FI.ISO-8859-15) and a Turkish one (tr_TR.UTF-8,
// whose letter case pairs I with a dotless i).  Few machines have them all, so they
// are made once with localedef into a directory of the build tree, for the
// programs to find through LOCPATH; test processes running at once share
// them (the making is serialised by a lock).
#pragma once

#include <string>

namespace hri::test {

// The directory holding the locales, for LOCPATH; empty when localedef
// (Debian's locales package) could not make them, with why in error.
std::string test_locale_dir(std::string* error = nullptr);

}  // namespace hri::test
