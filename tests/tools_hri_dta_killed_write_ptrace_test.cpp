// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta killed half-way through a write, stopped there by ptrace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/hri_dta.h"

namespace {

namespace fs = std::filesystem;

class HriDtaRobustness : public ::testing::Test {
 protected:
  const hri::test::TempDir tmp_{"hri_dta_killed"};
  const fs::path dir_ = tmp_.path();
};

// A write killed half-way leaves nothing behind: hri-dta is stopped (by
// ptrace) when it syncs its new file, the signal sent, and it let go; it
// ends by that signal with neither a temporary file nor the target left.
// SIGKILL too, where the file system has unnamed files (O_TMPFILE); where
// it has not, the hidden file it leaves goes with the next write.
TEST_F(HriDtaRobustness, AKilledWriteLeavesNoTemporaryFile) {
  const int probe = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  const bool unnamed = probe >= 0;
  if (unnamed) ::close(probe);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      const char* argv[] = {HRI_BIN_DIR "/hri-dta", "setup", "-o", "S.DTA", nullptr};
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSTOPPED(status));  // at the exec
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool at_fsync = false;
    int pass_on = 0;
    while (!at_fsync) {
      ASSERT_EQ(::ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on), 0);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSTOPPED(status)) << "hri-dta ended without syncing a file";
      pass_on = 0;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        pass_on = WSTOPSIG(status);
        continue;
      }
      __ptrace_syscall_info info{};
      ASSERT_GT(::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info), 0);
      at_fsync = info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_fsync;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), unnamed ? 0u : 1u);
    if (!unnamed) {
      EXPECT_EQ(names[0].rfind(".S.DTA.", 0), 0u) << names[0];
    }

    ::kill(pid, sig);
    if (sig != SIGKILL) {
      ASSERT_EQ(::ptrace(PTRACE_DETACH, pid, nullptr, 0), 0);
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    if (sig != SIGKILL || unnamed) {
      EXPECT_TRUE(fs::is_empty(dir_)) << fs::directory_iterator(dir_)->path();
    }
    ASSERT_EQ(hri::test::hri_dta(dir_, {"setup", "-o", "S.DTA"}).code, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    fs::remove(dir_ / "S.DTA");
  }
}

}  // namespace
