// The daemon's log on standard error: one line per event, prefixed with the
// program's name.  Writing it never holds up serving: lines go to a bounded
// buffer that a writer thread empties; when the reader of the log stalls
// (a stopped pipe, Ctrl-S in a terminal) lines beyond the bound are counted
// and the count is logged once the log moves again.  Repeated lines of one
// client (1 MB of junk is thousands of "not understood") are folded into a
// count, and a client's lines of every kind share a budget (a burst, then a
// few a second) so that no client writes the log faster than that.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace hri::rotctld {

class DaemonLog {
 public:
  // Bytes held at most while the reader lags.
  static constexpr std::size_t kCapacity = 64 * 1024;
  // Lines one client may write at once, and the lines a second it gets back.
  static constexpr double kClientBurst = 32;
  static constexpr double kClientLinesPerSecond = 2;

  explicit DaemonLog(int fd = 2, std::size_t capacity = kCapacity);
  // Waits up to a second for the lines held to be written.
  ~DaemonLog();
  DaemonLog(const DaemonLog&) = delete;
  DaemonLog& operator=(const DaemonLog&) = delete;

  void say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A line about client id.  Consecutive lines of one client with the same
  // kind are folded: the first is written, the rest counted, and the count
  // is written with the next line of another kind (or when the client goes).
  // Beyond the client's budget lines are counted, not written, and the count
  // is written with the next line the budget allows (or when the client goes).
  void client(int id, const std::string& kind, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));
  // The client is gone: its folded count, if any, is written.
  void client_gone(int id);

 private:
  struct Shared;
  struct Fold {
    std::string kind;
    long repeats = 0;
    double budget = kClientBurst;  // lines it may write now
    double refilled = 0;           // monotonic seconds the budget was last topped up
    long unlogged = 0;             // lines beyond the budget
  };
  void write_line(const std::string& text);
  void write_folded(int id, Fold& f);

  std::shared_ptr<Shared> shared_;
  std::map<int, Fold> folds_;
};

}  // namespace hri::rotctld
