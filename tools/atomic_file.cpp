// SPDX-License-Identifier: GPL-2.0-or-later
#include "atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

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
struct sigaction saved_actions[kCleanedOnSignals.size()];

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
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    errno = err;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

void install_cleanup(const std::string& path) {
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
  have_temporary = 0;
  for (std::size_t i = 0; i < kCleanedOnSignals.size(); ++i)
    ::sigaction(kCleanedOnSignals[i], &saved_actions[i], nullptr);
}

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
    // A device, pipe or socket is never replaced, replace or not (a symbolic
    // link is: the link itself is replaced).
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      throw FileError(target_ + " is not a regular file: give the name of the file to write");
    if (!replace_) refuse_existing();
  }

  dir_ = path.has_parent_path() ? path.parent_path().string() : ".";
  std::string hidden = ".";
  hidden += path.filename().string();
  hidden += ".XXXXXX";
  temp_ = (fs::path(dir_) / hidden).string();
  if (have_temporary) throw std::logic_error("a second AtomicFile while one is open");
  const auto fail_create = [&] {
    throw FileError(
        (words_ == WriteWords::kCant ? "can't write in " + dir_ : "cannot write " + target_) +
        ": " + errno_text());
  };
  if (temp_.size() >= sizeof temporary_path) {
    errno = ENAMETOOLONG;
    fail_create();
  }
  UniqueFd fd;
  {
    const SignalsHeld held;
    fd.reset(::mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd) fail_create();
    install_cleanup(temp_);
    armed_ = true;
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

void AtomicFile::remove_temporary() {
  if (!armed_) return;
  stream_.reset();
  ::unlink(temp_.c_str());
  remove_cleanup();
  armed_ = false;
}

void AtomicFile::fail(const char* cant_verb) {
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
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::FILE* const file = stream_.get();
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file) || ::fchmod(::fileno(file), 0666 & ~mask) != 0 ||
      ::fsync(::fileno(file)) != 0)
    fail("write");
  if (std::fclose(stream_.release()) != 0) fail("write");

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
  const UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

void write_file_atomically(const std::string& target, std::string_view bytes, bool replace,
                           WriteWords words) {
  AtomicFile file(target, replace, words);
  file.write(bytes);
  file.commit();
}

}  // namespace hri
