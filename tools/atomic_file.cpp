// SPDX-License-Identifier: GPL-2.0-or-later
#include "atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>

#include "base/failure.h"
#include "base/unique_fd.h"

namespace hri {

namespace fs = std::filesystem;

namespace {

constexpr std::array kCleanedOnSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

// The temporary file's name for the signal handler, which may use nothing
// but async-signal-safe calls; the handlers are installed while there is one.
char temporary_path[4096];
volatile std::sig_atomic_t have_temporary = 0;
// Entry i belongs to kCleanedOnSignals[i]; remove_cleanup() puts them back by the same index.
struct sigaction saved_actions[kCleanedOnSignals.size()];

// The default action must be set before the raise, or the raised signal would run this handler
// again instead of ending the program.
extern "C" void remove_temporary_and_end(int sig) {
  if (have_temporary) ::unlink(temporary_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when the handler returns: the program ends by sig
}

// The cleaned signals held back while it lives: none comes between the
// temporary file's making and its handlers.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : kCleanedOnSignals) sigaddset(&signals, sig);
    ::sigprocmask(SIG_BLOCK, &signals, &before_);
  }
  ~SignalsHeld() {
    // Callers may still need the errno of the call made while the signals were held.
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    errno = err;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  // The caller's whole mask, so a signal that was blocked before stays blocked afterwards.
  sigset_t before_;
};

void install_cleanup(const std::string& path) {
  // The path must be complete, its ending null included, before the flag lets the handler use it.
  // The constructor has already checked that it fits.
  std::memcpy(temporary_path, path.c_str(), path.size() + 1);
  have_temporary = 1;
  for (std::size_t i = 0; i < kCleanedOnSignals.size(); ++i) {
    struct sigaction cleanup {};
    cleanup.sa_handler = remove_temporary_and_end;
    sigemptyset(&cleanup.sa_mask);
    ::sigaction(kCleanedOnSignals[i], nullptr, &saved_actions[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (saved_actions[i].sa_handler != SIG_IGN)
      ::sigaction(kCleanedOnSignals[i], &cleanup, nullptr);
  }
}

void remove_cleanup() {
  // Cleared first: a handler that still runs while the old actions are being restored then leaves
  // the path alone.
  have_temporary = 0;
  for (std::size_t i = 0; i < kCleanedOnSignals.size(); ++i)
    ::sigaction(kCleanedOnSignals[i], &saved_actions[i], nullptr);
}

// stdio may fail without setting errno. Callers set it to 0 beforehand, and a remaining 0 is
// worded as EIO.
std::string errno_text() { return std::strerror(errno != 0 ? errno : EIO); }

}  // namespace

AtomicFile::AtomicFile(std::string target, bool replace, WriteWords words)
    : target_(std::move(target)), replace_(replace), words_(words) {
  const fs::path path(target_);
  if (path.filename().empty() || target_.back() == '/')
    throw FileError("'" + target_ + "' is not a file name");
  struct stat st {};
  if (::lstat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      throw FileError(target_ + " is a directory: give the name of the file to write");
    // A link is never replaced nor written through: what it names may be a
    // device (/dev/stdout) or another user's file.
    // It is judged by what it leads to: a directory or a device there is
    // refused as such, as giving its own name would be.
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const fs::path to = fs::read_symlink(path, ec);
      const std::string link = target_ + " is a symbolic link" + (ec ? "" : " to " + to.string());
      struct stat led_to {};
      if (::stat(target_.c_str(), &led_to) == 0 && S_ISDIR(led_to.st_mode))
        throw FileError(link + ", a directory: give the name of the file to write");
      if (::stat(target_.c_str(), &led_to) == 0 && !S_ISREG(led_to.st_mode))
        throw FileError(link + ", not a regular file: give the name of the file to write");
      throw FileError(link + ": give the name of the file itself");
    }
    // A device, pipe or socket is never replaced, replace or not.
    if (!S_ISREG(st.st_mode))
      throw FileError(target_ + " is not a regular file: give the name of the file to write");
    if (!replace_) refuse_existing();
  }

  dir_ = path.has_parent_path() ? path.parent_path().string() : ".";
  // Built by appending: GCC 12's -Wrestrict misreads "." + std::string&& at -O3.
  std::string hidden_name = ".";
  hidden_name += path.filename().string();
  hidden_name += '.';
  hidden_prefix_ = (fs::path(dir_) / hidden_name).string();
  const auto fail_create = [&] {
    throw FileError(
        (words_ == WriteWords::kCant ? "can't write in " + dir_ : "cannot write " + target_) +
        ": " + errno_text());
  };
  if (hidden_prefix_.size() + kHiddenSuffix >= sizeof temporary_path) {
    errno = ENAMETOOLONG;
    fail_create();
  }
  remove_leftovers();

  // A file of no name, where the file system has them: nothing to leave.
  UniqueFd fd(::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd && ::access(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), F_OK) != 0)
    fd.reset();  // no /proc to give it its name by
  if (fd) {
    unnamed_ = true;
  } else {
    if (have_temporary) throw std::logic_error("a second AtomicFile while one is open");
    temp_ = hidden_prefix_ + "XXXXXX";
    const SignalsHeld held;
    fd.reset(::mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd) fail_create();
    install_cleanup(temp_);
    armed_ = true;
  }
  // Locked while it is written and given its name: a hidden name of it is
  // no leftover.
  ::flock(fd.get(), LOCK_EX);
  held_.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!held_) {
    const int err = errno;
    fd.reset();
    remove_temporary();
    errno = err;
    fail_create();
  }
  stream_.reset(::fdopen(fd.get(), "w"));
  if (!stream_) {
    const int err = errno;
    fd.reset();
    remove_temporary();
    errno = err;
    fail_create();
  }
  fd.release();  // the stream's now
}

AtomicFile::~AtomicFile() { remove_temporary(); }

void AtomicFile::remove_leftovers() const {
  const fs::path dir(dir_);
  const std::string prefix = fs::path(hidden_prefix_).filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kHiddenSuffix || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; }))
      continue;
    const std::string file = (dir / name).string();
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    // Held by a writer that still runs: not a leftover.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(file.c_str());
  }
}

void AtomicFile::remove_temporary() {
  stream_.reset();
  if (armed_) {
    ::unlink(temp_.c_str());
    remove_cleanup();
    armed_ = false;
  }
  held_.reset();
}

void AtomicFile::fail(const char* cant_verb) {
  // Built before the cleanup, whose calls may change errno.
  const std::string message =
      (words_ == WriteWords::kCant ? std::string("can't ") + cant_verb + " " : "cannot write ") +
      target_ + ": " + errno_text();
  remove_temporary();
  throw FileError(message);
}

void AtomicFile::refuse_existing() {
  remove_temporary();
  throw FileError(target_ + " exists; give --force to replace it");
}

void AtomicFile::write(std::string_view bytes) {
  if (!stream_) throw std::logic_error("AtomicFile written after its end");
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_.get()) != bytes.size()) fail("write");
}

void AtomicFile::commit() {
  if (!stream_) throw std::logic_error("AtomicFile committed after its end");
  mode_t mode = 0;
  if (mode_) {
    mode = *mode_;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::FILE* const file = stream_.get();
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file) || ::fchmod(::fileno(file), mode) != 0 ||
      ::fsync(::fileno(file)) != 0)
    fail("write");
  if (std::fclose(stream_.release()) != 0) fail("write");

  if (unnamed_)
    name_unnamed();
  else
    name_temporary();
  held_.reset();
  const UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

void AtomicFile::name_unnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(held_.get());
  if (!replace_) {
    // A hard link fails when the name appeared meanwhile: nothing is lost.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno == EEXIST) refuse_existing();
    fail("write");
  }
  // A name of its own beside the target, then over the target; no signal
  // comes between the two (and SIGKILL leaves a name that the next writer
  // of the target removes, as it is locked by no one).
  const SignalsHeld held;
  std::random_device random;
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = hidden_prefix_;
    for (std::size_t i = 0; i < kHiddenSuffix; ++i) hidden += kLetters[random() % kLetters.size()];
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 100) fail("write");
  }
  if (::rename(hidden.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(hidden.c_str());
    errno = err;
    fail("replace");
  }
}

void AtomicFile::name_temporary() {
  bool renamed = false;
  if (replace_) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("replace");
    renamed = true;
  } else if (::link(temp_.c_str(), target_.c_str()) == 0) {
    // A hard link fails when the name appeared meanwhile: nothing is lost.
  } else if (errno == EEXIST) {
    refuse_existing();
  } else {
    // A file system without hard links: look again, then rename.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) refuse_existing();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("write");
    renamed = true;
  }
  if (!renamed) ::unlink(temp_.c_str());  // the hard link stays
  remove_cleanup();
  armed_ = false;
}

void write_file_atomically(const std::string& target, std::string_view bytes, bool replace,
                           WriteWords words, std::optional<mode_t> mode) {
  AtomicFile file(target, replace, words);
  if (mode) file.set_mode(*mode);
  file.write(bytes);
  file.commit();
}

}  // namespace hri
