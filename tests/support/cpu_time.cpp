// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/cpu_time.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace hri::test {

double cpu_seconds(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream sched(proc + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may hold spaces: count fields after it.
  const std::size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream rest(line.substr(close_paren + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  int i = 3;  // the first field after the name is the 3rd, the state
  for (; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  if (i <= 15) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace hri::test
