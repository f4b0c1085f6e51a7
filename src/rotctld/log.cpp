// SPDX-License-Identifier: GPL-2.0-or-later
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
  bool waiting = false;  // the writer waits for a batch to start: wake it
  bool ending = false;

  // The writer thread: once lines come, gathers them for a moment, takes
  // what is pending and writes it, blocking on the descriptor while the
  // daemon goes on.  While it gathers or writes, new lines only join the
  // batch: no wake-up per line.
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      waiting = true;
      changed.wait(lock, [&] { return !pending.empty() || lost > 0 || ending; });
      waiting = false;
      if (pending.empty() && lost == 0) return;  // ending, all written
      changed.wait_for(lock, std::chrono::milliseconds(kBatchMilliseconds),
                       [&] { return ending || pending.size() >= capacity / 2; });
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
  // A new thread inherits its creator's signal mask, hence the blocking before this line and the
  // restoring after it.
  std::thread([shared = shared_] { shared->run(); }).detach();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

DaemonLog::~DaemonLog() {
  tell_counts();
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->ending = true;
  shared_->changed.notify_all();
  // A reader that never comes back does not keep the daemon from ending:
  // the writer, still blocked, goes with the process.
  shared_->changed.wait_for(lock, std::chrono::seconds(1), [&] {
    return shared_->pending.empty() && shared_->lost == 0 && !shared_->writing;
  });
}

bool LineBudget::take(double now) {
  if (!started_) {
    started_ = true;
    refilled_ = now;
  }
  left_ = std::min(burst_, left_ + (now - refilled_) * per_second_);
  refilled_ = now;
  if (left_ < 1) return false;
  left_ -= 1;
  return true;
}

void DaemonLog::write_line(const std::string& text) {
  const std::string line = std::string(kProgramName) + ": " + text + "\n";
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->pending.size() + line.size() > shared_->capacity) {
      ++shared_->lost;
      return;
    }
    shared_->pending += line;
    // A batch that fills half the bound is written at once.
    wake = shared_->waiting || shared_->pending.size() >= shared_->capacity / 2;
  }
  if (wake) shared_->changed.notify_one();
}

bool DaemonLog::all_clients_allow() {
  const double t = now();
  if (!all_clients_.take(t)) {
    ++all_clients_unlogged_;
    return false;
  }
  if (all_clients_unlogged_ > 0 && t - all_clients_told_ >= 1) {
    all_clients_told_ = t;
    tell_all_clients_count();
  }
  return true;
}

void DaemonLog::tell_all_clients_count() {
  char note[200];
  std::snprintf(note, sizeof note,
                "%ld client lines not logged (more than %.0f at once, %.0f a second from all "
                "clients)",
                all_clients_unlogged_, kAllClientsBurst, kAllClientsLinesPerSecond);
  all_clients_unlogged_ = 0;
  write_line(note);
}

void DaemonLog::tell_counts() {
  for (auto& [id, f] : folds_) write_folded(id, f);
  if (all_clients_unlogged_ > 0) tell_all_clients_count();
}

namespace {
// Text beyond 1535 bytes is cut off.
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

void DaemonLog::connection(const char* fmt, ...) {
  if (!all_clients_allow()) return;
  va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  write_line(text);
}

void DaemonLog::client(int id, const std::string& kind, const char* fmt, ...) {
  Fold& f = folds_[id];
  if (f.kind == kind) {
    ++f.repeats;
    return;
  }
  if (!f.budget.take(now())) {
    ++f.unlogged;
    return;
  }
  if (!all_clients_allow()) return;
  write_folded(id, f);
  f.kind = kind;
  va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  write_line(text);
}

// Reports counts still held for the client, then forgets it, so a later use of the same id starts
// afresh.
void DaemonLog::client_gone(int id) {
  const auto it = folds_.find(id);
  if (it == folds_.end()) return;
  write_folded(id, it->second);
  folds_.erase(it);
}

}  // namespace hri::rotctld
