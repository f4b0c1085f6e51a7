// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/hri_dta.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace hri::test {

namespace fs = std::filesystem;

namespace {

// Reads until end of file, which comes only once every write end of the pipe is closed. That is
// why hri_dta() closes its own copies of the write ends before calling this.
std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

}  // namespace

DtaResult hri_dta(const fs::path& dir, const std::vector<std::string>& args, long file_size_limit,
                  bool as_nobody) {
  std::string bin = std::string(HRI_BIN_DIR) + "/hri-dta";
  // User nobody may not reach the build tree (a clone in /root): a copy of
  // the program where everyone can run it.
  std::optional<TempDir> copy;
  // The directory mkdtemp makes is open to its owner alone, so both it and the copied program get
  // mode 0755. The copy lives at function scope and so stays in place until the child has been
  // waited for.
  if (as_nobody) {
    copy.emplace("hri-dta-bin");
    ::chmod(copy->path().c_str(), 0755);
    const fs::path to = copy->path() / "hri-dta";
    fs::copy_file(bin, to);
    ::chmod(to.c_str(), 0755);
    bin = to.string();
  }
  int out[2], err[2];
  // Without pipes nothing is run, and the default result with code -1 goes back.
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // The order matters: groups and group id can be changed only while still root, so setuid comes
    // last. The chdir above also happens before the switch.
    if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    // Past the limit the kernel sends SIGXFSZ, which would kill the program. An ignored signal
    // stays ignored across exec, so the write fails with an error instead.
    if (file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  DtaResult r;
  r.out = read_all(out[0]);
  r.err = read_all(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is given the shell's way: SIGKILL (9) becomes 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  // A directory iterator gives no particular order, hence the sort before tests compare lists.
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> kSampleConstants = {
    "constants", "--base",    "20",  "--top",   "200", "--per-degree", "0.5", "--ccw-stop",
    "180",       "--cw-stop", "180", "--guard", "4"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void HriDtaTest::put(const std::string& name, const std::string& content) {
  write_file(dir / name, std::vector<std::uint8_t>(content.begin(), content.end()));
}

}  // namespace hri::test
