// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/locales.h"

#include <filesystem>

namespace hri::test {

namespace {

namespace fs = std::filesystem;

// The locales the build makes (tests/CMakeLists.txt, HRI_TEST_LOCALES), by
// glibc's own spelling of their directories.
constexpr const char* kLocales[] = {"fi_FI.utf8", "fi_FI.iso88591", "fi_FI.iso885915",
                                    "tr_TR.utf8"};

}  // namespace

std::string test_locale_dir(std::string* error) {
  const fs::path dir = HRI_TEST_LOCPATH;
  for (const char* name : kLocales) {
    std::error_code ec;
    if (!fs::exists(dir / name / "LC_CTYPE", ec)) {
      if (error != nullptr)
        *error = "the test locale " + (dir / name).string() +
                 " is missing: the build makes it with localedef (Debian's locales package)";
      return std::string();
    }
  }
  return dir.string();
}

}  // namespace hri::test
