// SPDX-License-Identifier: GPL-2.0-or-later
// What ROTAKO opens, seen by strace while it runs whole in a pseudo-terminal:
// the two station files (each name first resolved by an O_PATH descriptor,
// which opens nothing; the file then opened through that descriptor's
// /proc/self/fd entry read-only, never as a controlling terminal, without
// blocking, not passed on; never created or truncated), and otherwise only
// what any program on the system reads (its libraries, locale, time zone,
// the terminal description) and /dev/null.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pty.h"

namespace hri::test {
namespace {

using namespace std::chrono_literals;

struct Opened {
  std::string path;
  std::string flags;
  long fd = -1;  // the descriptor made, or -1
};

std::vector<Opened> opens_in(const std::string& strace_log) {
  std::vector<Opened> out;
  std::ifstream in(strace_log);
  static const std::regex open_re(
      R"re((open|openat|openat2|creat)\((?:AT_FDCWD, )?"([^"]*)", ([A-Z_|]+)[^=]*= (-?\d+))re");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, open_re)) continue;
    out.push_back({m[2], m[3], std::stol(m[4])});
  }
  return out;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool system_read(const std::string& p) {
  static const char* prefixes[] = {"/etc/ld.so", "/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/",
                                   "/usr/share/locale/", "/usr/share/terminfo/", "/etc/terminfo/",
                                   "/usr/share/zoneinfo/", "/etc/localtime",
                                   // the test locales, where ctest's LOCPATH points
                                   HRI_TEST_LOCPATH "/",
                                   // the sanitizers' run-time, in the sanitizer build
                                   "/proc/self/"};
  for (const char* pre : prefixes)
    if (starts_with(p, pre)) return true;
  const char* home = ::getenv("HOME");
  return home != nullptr && starts_with(p, std::string(home) + "/.terminfo");
}

bool writes(const std::string& flags) {
  return flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos ||
         flags.find("O_CREAT") != std::string::npos || flags.find("O_TRUNC") != std::string::npos;
}

TEST(RotakoFiles, OpensNothingButTheStationFiles) {
  const char* strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";

  struct Case {
    const char* setup_name;
    const char* constants_name;
    bool lists_directory;  // looking for a name in another letter case
  };
  const Case cases[] = {
      {"ASEMTIED.DTA", "ROTAOPAR.DTA", false},
      {"asemtied.dta", "RotaOpar.dta", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup_name);
    const TempDir tmp("hri-rotako-files");
    const std::filesystem::path& dir = tmp.path();
    test::write_setup_file(dir / c.setup_name, 1);
    test::write_constants_file(dir / c.constants_name, test::sample_constants());
    const std::string log = (dir / "strace.log").string();

    PtyOptions o;
    o.args = {"-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", log, bin_path("rotako")};
    o.env = {{"HRI_PORT", "sim"},
             {"HRI_SIM", "timewarp=20"},
             // LeakSanitizer (in the sanitizer build) can't run under ptrace.
             {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    o.cwd = dir.string();
    PtySession s(strace, o);
    ASSERT_TRUE(s.running()) << s.error();
    ASSERT_TRUE(s.wait_for_text("AZ-SUUNTAVAKIOT", 10s)) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text(" * ROTAKO * ", 5s)) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text("Ohjauksen aloitussuunta", 10s)) << s.dump();
    s.send("0\r0\r1\r");
    ASSERT_TRUE(s.wait_for_text("Muutetaan k/e", 5s)) << s.dump();
    s.send("e");
    ASSERT_TRUE(s.wait_for_text("Uudelleen alusta", 10s)) << s.dump();
    s.send("e");
    const auto e = s.wait_exit(10s);
    ASSERT_TRUE(e.exited) << s.dump();
    EXPECT_EQ(e.code, 0);

    const auto opened = opens_in(log);
    ASSERT_FALSE(opened.empty()) << "strace logged no opens";
    int station_names = 0, station_opens = 0;
    std::multiset<std::string> held;  // the /proc/self/fd entries of the names resolved
    for (const auto& f : opened) {
      const std::string name = std::filesystem::path(f.path).filename().string();
      if (name == c.setup_name || name == c.constants_name) {
        ++station_names;
        for (const char* flag : {"O_PATH", "O_CLOEXEC"})
          EXPECT_NE(f.flags.find(flag), std::string::npos) << f.path << " " << f.flags;
        EXPECT_FALSE(writes(f.flags)) << f.path << " " << f.flags;
        EXPECT_GE(f.fd, 0) << f.path;
        held.insert("/proc/self/fd/" + std::to_string(f.fd));
      } else if (const auto h = held.find(f.path); h != held.end()) {
        held.erase(h);
        ++station_opens;
        for (const char* flag : {"O_RDONLY", "O_NOCTTY", "O_NONBLOCK", "O_CLOEXEC"})
          EXPECT_NE(f.flags.find(flag), std::string::npos) << f.path << " " << f.flags;
        EXPECT_FALSE(writes(f.flags)) << f.path << " " << f.flags;
        EXPECT_EQ(f.flags.find("O_CREAT"), std::string::npos) << f.path << " " << f.flags;
        EXPECT_EQ(f.flags.find("O_TRUNC"), std::string::npos) << f.path << " " << f.flags;
      } else if (f.path == "/dev/null") {
      } else if (f.path == "/proc/self/fd/1") {
        // The terminal itself, opened again for output of its own.
        EXPECT_NE(f.flags.find("O_WRONLY"), std::string::npos) << f.flags;
        EXPECT_NE(f.flags.find("O_NOCTTY"), std::string::npos) << f.flags;
      } else if (f.flags.find("O_DIRECTORY") != std::string::npos &&
                 (f.path == "." || f.path == dir.string())) {
        EXPECT_TRUE(c.lists_directory) << "listed the directory with the exact names there";
      } else {
        EXPECT_TRUE(system_read(f.path) && !writes(f.flags))
            << "ROTAKO opened " << f.path << " (" << f.flags << ")";
      }
    }
    EXPECT_EQ(station_names, 2);
    EXPECT_EQ(station_opens, 2);
  }
}

}  // namespace
}  // namespace hri::test
