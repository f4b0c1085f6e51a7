// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon's log on standard error: one line per event, prefixed with the
// program's name.  Writing it never holds up serving: lines go to a bounded
// buffer that a writer thread empties, a batch at a time (a line costs the
// serving thread no system call: the writer is woken only when a batch
// starts); when the reader of the log stalls (a stopped pipe, Ctrl-S in a
// terminal) lines beyond the bound are counted and the count is logged once
// the log moves again.  Repeated lines of one client (1 MB of junk is
// thousands of "not understood") are folded into a count, and a client's
// lines of every kind share a budget (a burst, then a few a second) so that
// no client writes the log faster than that.  All the clients' lines
// together, connections and disconnections included, share one budget more,
// so that a flood of short connections cannot write the log faster either.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "console/seams.h"

namespace hri::rotctld {

// So many lines at once, then so many a second: a quiet spell banks no more
// than the burst.  Told the time of every line.
class LineBudget {
 public:
  LineBudget(double burst, double per_second)
      : burst_(burst), per_second_(per_second), left_(burst) {}
  // True, and the line counted, when one more line is within the budget.
  bool take(double now);

 private:
  double burst_;
  double per_second_;
  double left_;
  double refilled_ = 0;
  bool started_ = false;
};

class DaemonLog {
 public:
  // Bytes held at most while the reader lags.
  static constexpr std::size_t kCapacity = 256 * 1024;
  // Lines one client may write at once, and the lines a second it gets back.
  static constexpr double kClientBurst = 32;
  static constexpr double kClientLinesPerSecond = 2;
  // The same for all the clients' lines together.
  // (journald takes 10000 lines in 30 s of a service before it drops its
  // lines: these stay far below it.)
  static constexpr double kAllClientsBurst = 1000;
  static constexpr double kAllClientsLinesPerSecond = 50;
  // How long the writer gathers lines into one batch.
  static constexpr int kBatchMilliseconds = 20;

  explicit DaemonLog(int fd = 2, std::size_t capacity = kCapacity);
  // Waits up to a second for the lines held to be written.
  ~DaemonLog();
  DaemonLog(const DaemonLog&) = delete;
  DaemonLog& operator=(const DaemonLog&) = delete;

  // The clock whose time the budgets go by: the daemon's one clock, made
  // once the settings are read.  Until then (no clients yet) time stands at
  // 0 for them: a burst and no more.
  void use_clock(Clock& clock) { clock_ = &clock; }

  // A line of the daemon's own (start, detection, moves, stop): always
  // written.
  void say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A client connected or went: under the budget of all clients' lines.
  void connection(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A line about client id.  Consecutive lines of one client with the same
  // kind are folded: the first is written, the rest counted, and the count
  // is written with the next line of another kind (or when the client goes).
  // Beyond the client's budget lines are counted, not written, and the count
  // is written with the next line the budget allows (or when the client goes).
  void client(int id, const std::string& kind, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));
  // The client is gone: its folded count, if any, is written.
  void client_gone(int id);
  // Every client line counted and not written so far is told now (at the
  // end, and for tests).
  void tell_counts();

 private:
  struct Shared;
  struct Fold {
    std::string kind;
    long repeats = 0;
    LineBudget budget{kClientBurst, kClientLinesPerSecond};
    long unlogged = 0;  // lines beyond the client's budget
  };
  double now() const { return clock_ != nullptr ? clock_->now() : 0; }
  // True when a client line may be written now; otherwise it is counted,
  // and the count is told with a line the budget allows, once a second at
  // most.
  bool all_clients_allow();
  void tell_all_clients_count();
  void write_line(const std::string& text);
  void write_folded(int id, Fold& f);

  std::shared_ptr<Shared> shared_;
  std::map<int, Fold> folds_;
  Clock* clock_ = nullptr;
  LineBudget all_clients_{kAllClientsBurst, kAllClientsLinesPerSecond};
  long all_clients_unlogged_ = 0;  // client lines beyond the budget of them all
  double all_clients_told_ = 0;    // when that count was last told
};

}  // namespace hri::rotctld
