#include "rotctld/log.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/unique_fd.h"
#include "rotctld/options.h"

namespace hri::rotctld {

struct DaemonLog::Shared {
  int fd;
  std::size_t capacity;
  std::mutex mutex;
  std::condition_variable changed;
  std::string pending;  // lines not yet written
  long lost = 0;        // lines not kept: the buffer was full
  bool writing = false;
  bool ending = false;

  // The writer thread: takes what is pending and writes it, blocking on the
  // descriptor while the daemon goes on.
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !pending.empty() || lost > 0 || ending; });
      if (pending.empty() && lost == 0) return;  // ending, all written
      std::string out;
      out.swap(pending);
      if (lost > 0) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "%s: %ld log lines lost: the log was not read for a while\n", kProgramName,
                      lost);
        out += note;
        lost = 0;
      }
      writing = true;
      lock.unlock();
      write_all(fd, out);  // a failed write loses those lines
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }
};

DaemonLog::DaemonLog(int fd, std::size_t capacity) : shared_(std::make_shared<Shared>()) {
  shared_->fd = fd;
  shared_->capacity = capacity;
  // The writer takes no signal: they are the main thread's.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread([shared = shared_] { shared->run(); }).detach();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

DaemonLog::~DaemonLog() {
  for (auto& [id, f] : folds_) write_folded(id, f);
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->ending = true;
  shared_->changed.notify_all();
  // A reader that never comes back does not keep the daemon from ending:
  // the writer, still blocked, goes with the process.
  shared_->changed.wait_for(lock, std::chrono::seconds(1), [&] {
    return shared_->pending.empty() && shared_->lost == 0 && !shared_->writing;
  });
}

void DaemonLog::write_line(const std::string& text) {
  const std::string line = std::string(kProgramName) + ": " + text + "\n";
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->pending.size() + line.size() > shared_->capacity) {
      ++shared_->lost;
      return;
    }
    shared_->pending += line;
  }
  shared_->changed.notify_one();
}

namespace {
std::string vformat(const char* fmt, va_list ap) {
  char buf[1536];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}
}  // namespace

void DaemonLog::say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  write_line(text);
}

void DaemonLog::write_folded(int id, Fold& f) {
  char note[256];
  if (f.repeats > 0) {
    std::snprintf(note, sizeof note, "client %d: %ld more like the last (%s)", id, f.repeats,
                  f.kind.c_str());
    write_line(note);
  }
  if (f.unlogged > 0) {
    std::snprintf(note, sizeof note,
                  "client %d: %ld more lines not logged (more than %.0f at once, %.0f a second)",
                  id, f.unlogged, kClientBurst, kClientLinesPerSecond);
    write_line(note);
  }
  f.repeats = 0;
  f.unlogged = 0;
}

void DaemonLog::client(int id, const std::string& kind, const char* fmt, ...) {
  const double now = monotonic_seconds();
  const auto [it, added] = folds_.try_emplace(id);
  Fold& f = it->second;
  if (added) f.refilled = now;
  if (f.kind == kind) {
    ++f.repeats;
    return;
  }
  f.budget = std::min(kClientBurst, f.budget + (now - f.refilled) * kClientLinesPerSecond);
  f.refilled = now;
  if (f.budget < 1) {
    ++f.unlogged;
    return;
  }
  f.budget -= 1;
  write_folded(id, f);
  f.kind = kind;
  va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  write_line(text);
}

void DaemonLog::client_gone(int id) {
  const auto it = folds_.find(id);
  if (it == folds_.end()) return;
  write_folded(id, it->second);
  folds_.erase(it);
}

}  // namespace hri::rotctld
