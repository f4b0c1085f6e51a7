// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every test program: GoogleTest's, in a temporary directory of
// the run's own.  It is made under $TMPDIR (or /tmp) with mkdtemp, and
// TMPDIR and TEST_TMPDIR point at it for the tests and for every program
// they start, so that a test never meets a file that another run, or
// another user's run, left in the shared temporary directory.  It goes,
// with all in it, when the tests end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Rights back on every directory below (some tests take them away), so
// that remove_all can empty it.
void allow_removal(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) allow_removal(it->path());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/hri-tests-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror(("cannot make the tests' temporary directory " + dir).c_str());
    return 1;
  }
  // Others may pass through (a test runs programs as user nobody from
  // directories in here), not list it or add to it.
  ::chmod(dir.c_str(), 0711);
  ::setenv("TMPDIR", dir.c_str(), 1);
  ::setenv("TEST_TMPDIR", dir.c_str(), 1);
  const int code = RUN_ALL_TESTS();
  allow_removal(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return code;
}
