/*
 * Writes to a hidden temporary file beside the target and gives it the target's name in commit().
 * The constructor opens the stream, the caller writes through file(), and commit() ends the
 * stream, so it can be called once only. committed_ really means that no temporary file is left to
 * remove: it is also set on failures, which keeps the destructor from unlinking again.
 */
#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hri::trace {

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // "out/trace.vcd" gives "out/.trace.vcd.XXXXXX". The same directory means the same file system,
  // which link and rename need.
  std::string pattern = dir + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    throw OutputError("cannot write " + target_ + ": " + std::strerror(errno));
  temp_ = name.data();
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    // Saved because close and unlink may change errno. The cleanup is done here since no
    // destructor runs after a throwing constructor.
    const int err = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    throw OutputError("cannot write " + target_ + ": " + std::strerror(err));
  }
}

AtomicOutput::~AtomicOutput() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) ::unlink(temp_.c_str());
}

void AtomicOutput::fail(const std::string& what) {
  const std::string message = what + ": " + std::strerror(errno);
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  ::unlink(temp_.c_str());
  committed_ = true;  // nothing left to remove
  throw OutputError(message);
}

void AtomicOutput::commit(bool replace) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (std::fflush(file_) != 0 || std::ferror(file_) || ::fchmod(::fileno(file_), 0666 & ~mask) != 0 ||
      ::fsync(::fileno(file_)) != 0)
    fail("cannot write " + target_);
  const int closed = std::fclose(file_);
  // Cleared before the result is checked: the stream is gone even after a failed fclose, and
  // fail() would close it a second time.
  file_ = nullptr;
  if (closed != 0) fail("cannot write " + target_);
  if (replace) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot write " + target_);
  } else if (::link(temp_.c_str(), target_.c_str()) == 0) {
    // A hard link fails when the name exists: nothing there is lost.
    ::unlink(temp_.c_str());
  } else if (errno == EEXIST) {
    ::unlink(temp_.c_str());
    committed_ = true;
    throw OutputError(target_ + " exists; give --force to replace it");
  } else {
    // A file system without hard links: look again, then rename.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) {
      ::unlink(temp_.c_str());
      committed_ = true;
      throw OutputError(target_ + " exists; give --force to replace it");
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot write " + target_);
  }
  committed_ = true;
}

}  // namespace hri::trace
