#include "support/locales.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/unique_fd.h"

namespace hri::test {

namespace {

namespace fs = std::filesystem;

struct Wanted {
  const char* name;
  const char* source;  // localedef's -i
  const char* charmap;
};

constexpr Wanted kLocales[] = {
    {"fi_FI.UTF-8", "fi_FI", "UTF-8"},
    {"fi_FI.ISO-8859-1", "fi_FI", "ISO-8859-1"},
    {"fi_FI.ISO-8859-15", "fi_FI", "ISO-8859-15"},
    {"tr_TR.UTF-8", "tr_TR", "UTF-8"},
};

bool made(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / "LC_CTYPE", ec);
}

// localedef -c -i SOURCE -f CHARMAP DIR, quietly; made when its files are
// there (it warns, and exits 1, over things that do not matter here).
bool run_localedef(const Wanted& w, const fs::path& into) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execlp("localedef", "localedef", "-c", "-i", w.source, "-f", w.charmap, into.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return made(into);
}

}  // namespace

std::string test_locale_dir(std::string* error) {
  const fs::path dir = HRI_TEST_LOCALE_DIR;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const UniqueFd lock(::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock || ::flock(lock.get(), LOCK_EX) != 0) {
    if (error) *error = "cannot lock " + (dir / ".lock").string();
    return "";
  }
  for (const Wanted& w : kLocales) {
    const fs::path target = dir / w.name;
    if (made(target)) continue;
    const fs::path part = dir / (std::string(w.name) + ".part");
    fs::remove_all(part, ec);
    if (!run_localedef(w, part)) {
      if (error)
        *error = std::string("localedef could not make ") + w.name +
                 " (is Debian's locales package installed?)";
      return "";
    }
    fs::remove_all(target, ec);
    fs::rename(part, target, ec);
  }
  return dir.string();
}

}  // namespace hri::test
