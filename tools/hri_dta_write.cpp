#include "hri_dta_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/unique_fd.h"
#include "hri_dta_errors.h"

namespace hri::dta {

namespace fs = std::filesystem;

namespace {

constexpr std::array kCleanedOnSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

// The temporary file's name for the signal handler (which may use nothing
// but async-signal-safe calls); empty when there is none.
char temporary_path[4096];

extern "C" void remove_temporary_and_end(int sig) {
  if (temporary_path[0] != '\0') ::unlink(temporary_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when the handler returns: the program ends by sig
}

// A hidden temporary file next to the target, removed when the guard goes
// (unless kept) and by the handlers it installs while it lives.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& dir, const std::string& name) {
    path_ = (dir / ("." + name + ".XXXXXX")).string();
    if (path_.size() >= sizeof temporary_path) {
      errno = ENAMETOOLONG;
      return;
    }
    // No signal between the file's making and its handlers.
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : kCleanedOnSignals) sigaddset(&signals, sig);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &signals, &before);
    fd_.reset(::mkostemp(path_.data(), O_CLOEXEC));
    const int err = errno;
    if (fd_) {
      std::memcpy(temporary_path, path_.c_str(), path_.size() + 1);
      for (std::size_t i = 0; i < kCleanedOnSignals.size(); ++i) {
        struct sigaction cleanup {};
        cleanup.sa_handler = remove_temporary_and_end;
        sigemptyset(&cleanup.sa_mask);
        ::sigaction(kCleanedOnSignals[i], nullptr, &saved_[i]);
        // A signal the caller ignores (nohup) stays ignored.
        if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kCleanedOnSignals[i], &cleanup, nullptr);
      }
      armed_ = true;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = err;
  }
  ~TemporaryFile() {
    fd_.reset();
    if (!armed_) return;
    if (!kept_) ::unlink(path_.c_str());
    for (std::size_t i = 0; i < kCleanedOnSignals.size(); ++i)
      ::sigaction(kCleanedOnSignals[i], &saved_[i], nullptr);
    temporary_path[0] = '\0';
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  explicit operator bool() const { return armed_; }
  UniqueFd& fd() { return fd_; }
  const std::string& path() const { return path_; }
  // Renamed into place: nothing left to remove.
  void keep() { kept_ = true; }

 private:
  std::string path_;
  UniqueFd fd_;
  bool armed_ = false;
  bool kept_ = false;
  struct sigaction saved_[kCleanedOnSignals.size()] {};
};

std::string errno_text() { return std::strerror(errno); }

void refuse_existing(const std::string& target) {
  throw Failure{target + " exists; give --force to replace it"};
}

}  // namespace

void write_file_safely(const std::string& target, const std::uint8_t* data, std::size_t size,
                       bool force) {
  const fs::path path(target);
  if (path.filename().empty() || target.back() == '/')
    throw Failure{"'" + target + "' is not a file name"};
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    throw Failure{target + " is a directory: give the name of the file to write"};
  // A device, pipe or socket is never replaced by a station file, --force or
  // not (a symbolic link is: the link itself is replaced).
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw Failure{target + " is not a regular file: give the name of the file to write"};
  if (exists && !force) refuse_existing(target);

  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  TemporaryFile tmp(dir, path.filename().string());
  if (!tmp) throw Failure{"can't write in " + dir.string() + ": " + errno_text()};
  auto fail = [&](const std::string& what) { throw Failure{what + ": " + errno_text()}; };

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!write_all(tmp.fd().get(), bytes)) fail("can't write " + target);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(tmp.fd().get(), 0666 & ~mask) != 0 || ::fsync(tmp.fd().get()) != 0)
    fail("can't write " + target);
  if (!tmp.fd().close()) fail("can't write " + target);

  if (force) {
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) fail("can't replace " + target);
    tmp.keep();
  } else if (::link(tmp.path().c_str(), target.c_str()) == 0) {
    // A hard link fails when the name appeared meanwhile: nothing is lost.
    // The temporary name goes with the guard.
  } else if (errno == EEXIST) {
    refuse_existing(target);
  } else {
    // A file system without hard links: check again, then rename.
    if (::lstat(target.c_str(), &st) == 0) refuse_existing(target);
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) fail("can't write " + target);
    tmp.keep();
  }
  const UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd) ::fsync(dfd.get());
}

}  // namespace hri::dta
