// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/files.h"

namespace hri::test {

// Forks a child whose stdin is /dev/null and whose stdout and stderr go to two files in a
// temporary directory, waits for it to end, then reads both files into the result. The directory
// is removed on return, after those reads. have_program is one such run through sh, judged by its
// exit code alone.
CommandResult run_command(const std::vector<std::string>& args, const std::string& cwd) {
  // Output to files, not pipes: a child printing much can't block.
  TempDir dir("hri-command");
  const std::string out = (dir / "out").string();
  const std::string err = (dir / "err").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || null < 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  CommandResult r;
  if (pid < 0) return r;
  int status = 0;
  // A signal can interrupt the wait; without the retry, status would stay 0 and read as a normal
  // exit with code 0.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.out = text_of(out);
  r.err = text_of(err);
  return r;
}

bool have_program(const std::string& name) {
  return run_command({"sh", "-c", "command -v " + name}).code == 0;
}

}  // namespace hri::test
