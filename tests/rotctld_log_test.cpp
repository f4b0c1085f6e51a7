// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's log on its own: lines written through a pipe, a client's
// repeated lines folded into a count, the budgets of one client and of all
// of them, and a reader that stalls costing lost lines (counted and told)
// instead of a blocked daemon.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "rotctld/log.h"
#include "rotctld/rotor.h"
#include "support/fakes.h"

namespace hri::rotctld {
namespace {

struct LogPipe {
  UniqueFd read_end, write_end;
  LogPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    // Room for all a test writes: the pipe is read only once the log is gone.
    ::fcntl(write_end.get(), F_SETPIPE_SZ, 1 << 20);
  }
  // What the log wrote, up to the end of the pipe (the log gone and the
  // write end closed).
  std::string drain() {
    write_end.reset();
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(read_end.get(), buf, sizeof buf)) > 0)
      out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

TEST(RotctldLog, RepeatedLinesOfOneClientFoldedIntoACount) {
  LogPipe pipe;
  {
    DaemonLog log(pipe.write_end.get());
    log.say("serving");
    for (int i = 0; i < 5; ++i) log.client(1, "not understood", "client 1: not understood: %d", i);
    log.client(2, "not understood", "client 2: not understood");  // another client: its own
    log.client(1, "move", "client 1: move");
    for (int i = 0; i < 3; ++i) log.client(1, "not understood", "client 1: junk %d", i);
    log.client_gone(1);
    log.client(2, "not understood", "client 2: again");  // folded, told at the end
  }
  EXPECT_EQ(pipe.drain(),
            "hri-rotctld: serving\n"
            "hri-rotctld: client 1: not understood: 0\n"
            "hri-rotctld: client 2: not understood\n"
            "hri-rotctld: client 1: 4 more like the last (not understood)\n"
            "hri-rotctld: client 1: move\n"
            "hri-rotctld: client 1: junk 0\n"
            "hri-rotctld: client 1: 2 more like the last (not understood)\n"
            "hri-rotctld: client 2: 1 more like the last (not understood)\n");
}

// Lines of kinds taken in turn fold into nothing: the client's budget bounds
// them, and every line is written or counted.
TEST(RotctldLog, AClientsLinesOfEveryKindShareItsBudget) {
  LogPipe pipe;
  constexpr int kLines = 1000;
  {
    DaemonLog log(pipe.write_end.get());
    for (int i = 0; i < kLines; ++i) log.client(1, i % 2 ? "odd" : "even", "client 1: line %d", i);
    log.client(2, "other", "client 2: its own budget");
    log.client_gone(1);
  }
  const std::string out = pipe.drain();
  long written = 0, counted = 0;
  for (std::size_t p = 0; (p = out.find("client 1: line ", p)) != std::string::npos; ++p) ++written;
  for (const char* note : {" more like the last", " more lines not logged"})
    for (std::size_t p = 0; (p = out.find(note, p)) != std::string::npos; ++p)
      counted += std::strtol(out.c_str() + out.rfind(' ', p - 1) + 1, nullptr, 10);
  EXPECT_LE(written, static_cast<long>(DaemonLog::kClientBurst) + 2) << out.substr(0, 500);
  EXPECT_EQ(written + counted, kLines) << out;
  EXPECT_NE(out.find("client 2: its own budget"), std::string::npos) << out;
}

// A bound on held lines that these tests never reach: they test the budgets.
constexpr std::size_t kRoomForAll = 4 << 20;

std::size_t count_of(const std::string& out, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = out.find(what, p)) != std::string::npos; ++p) ++n;
  return n;
}

// The sum of the counts told just before note, in every line that has it.
long told_in(const std::string& out, const std::string& note) {
  long n = 0;
  for (std::size_t p = 0; (p = out.find(note, p)) != std::string::npos; ++p) {
    const std::size_t number = out.find_last_not_of("0123456789", p - 1) + 1;
    n += std::strtol(out.c_str() + number, nullptr, 10);
  }
  return n;
}

// A client gets exactly its burst at once, then its rate; a long quiet
// spell banks no more than the burst.
TEST(RotctldLog, AClientsBudgetIsItsBurstThenItsRate) {
  LogPipe pipe;
  test::FakeClock clock;
  {
    DaemonLog log(pipe.write_end.get(), kRoomForAll);
    log.use_clock(clock);
    int line = 0;
    auto burst = [&](int n) {
      for (int i = 0; i < n; ++i, ++line)
        log.client(1, line % 2 ? "odd" : "even", "client 1: line %d", line);
    };
    burst(100);              // at t = 0
    clock.advance_ms(1000);  // one second: its rate, 2 lines
    burst(100);
    clock.advance_ms(100000);  // 100 s quiet: the burst again, not 200 lines
    burst(100);
    log.client_gone(1);
  }
  const std::string out = pipe.drain();
  const auto burst = static_cast<std::size_t>(DaemonLog::kClientBurst);
  const auto rate = static_cast<std::size_t>(DaemonLog::kClientLinesPerSecond);
  EXPECT_EQ(count_of(out, "client 1: line "), burst + rate + burst) << out;
  EXPECT_EQ(count_of(out, "client 1: line " + std::to_string(burst - 1) + "\n"), 1u) << out;
  EXPECT_EQ(count_of(out, "client 1: line " + std::to_string(burst) + "\n"), 0u) << out;
  EXPECT_EQ(static_cast<long>(count_of(out, "client 1: line ")) +
                told_in(out, " more lines not logged") + told_in(out, " more like the last"),
            300)
      << out;
}

// Connections from ever new clients (a flood of short connections) share
// the budget of all clients: a bounded number of lines, the rest counted.
TEST(RotctldLog, AllClientsTogetherShareOneBudget) {
  LogPipe pipe;
  test::FakeClock clock;
  constexpr int kConnections = 2000;
  {
    DaemonLog log(pipe.write_end.get(), kRoomForAll);
    log.use_clock(clock);
    for (int id = 1; id <= kConnections; ++id) {
      log.connection("client %d connected from 127.0.0.1:%d", id, 40000 + id);
      log.client(id, "not understood", "client %d: not understood", id);
      log.client_gone(id);
      log.connection("client %d (127.0.0.1:%d) closed the connection", id, 40000 + id);
      if (id % 100 == 0) clock.advance_ms(1000);  // 100 connections a second
    }
    log.say("stopping on SIGTERM");  // the daemon's own lines are never held back
  }
  const std::string out = pipe.drain();
  const long seconds = kConnections / 100;
  // The burst, and the rate for every second after the first.
  const long bound = static_cast<long>(DaemonLog::kAllClientsBurst +
                                       (seconds - 1) * DaemonLog::kAllClientsLinesPerSecond);
  const long written =
      static_cast<long>(count_of(out, " connected from ") + count_of(out, ": not understood") +
                        count_of(out, " closed the connection"));
  EXPECT_EQ(written, bound) << out.substr(0, 2000);
  EXPECT_EQ(written + told_in(out, " client lines not logged"), 3L * kConnections) << out;
  EXPECT_NE(out.find("hri-rotctld: stopping on SIGTERM\n"), std::string::npos);
}

TEST(RotctldLog, StalledReaderLosesLinesNotTime) {
  LogPipe pipe;
  ::fcntl(pipe.read_end.get(), F_SETPIPE_SZ, 4096);
  auto log = std::make_unique<DaemonLog>(pipe.write_end.get(), 8192);
  // Far more than the pipe and the bound hold, and nobody reads: a log that
  // blocked would never come back from these.
  for (int i = 0; i < 5000; ++i) log->say("line %d of a log nobody reads for now", i);
  // Read again: the log moves, and says how much it lost.
  std::string out;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipe.read_end.get(), buf, sizeof buf)) > 0)
      out.append(buf, static_cast<std::size_t>(n));
  });
  log.reset();             // waits until the log is written
  pipe.write_end.reset();  // the reader sees the end
  reader.join();
  EXPECT_EQ(out.find("hri-rotctld: line 0 of a log"), 0u) << out.substr(0, 200);
  long lost = 0;
  for (std::size_t note = 0; (note = out.find(" log lines lost", note)) != std::string::npos;
       ++note)
    lost += std::strtol(out.c_str() + out.rfind(' ', note - 1) + 1, nullptr, 10);
  std::size_t kept = 0;
  for (std::size_t p = 0; (p = out.find(" of a log nobody reads", p)) != std::string::npos; ++p)
    ++kept;
  EXPECT_GT(lost, 0) << out.substr(0, 300);
  EXPECT_EQ(static_cast<long>(kept) + lost, 5000) << "every line written or counted";
}

// The watch of a move: polls due every 400 ms of the clock, a late poll
// does not pile up, done on control ready.
TEST(RotctldMoveWatch, PollScheduleAndEnd) {
  MoveWatch w;
  EXPECT_FALSE(w.moving());
  EXPECT_FALSE(w.poll_due(100));
  w.start(90, 155, 10.0);
  EXPECT_TRUE(w.moving());
  EXPECT_FALSE(w.poll_due(10.39));
  EXPECT_TRUE(w.poll_due(10.4));
  EXPECT_FALSE(w.polled(false, 10.4));
  EXPECT_DOUBLE_EQ(w.next_poll(), 10.8);
  EXPECT_FALSE(w.polled(false, 12.0));  // late: the next one from now
  EXPECT_DOUBLE_EQ(w.next_poll(), 12.4);
  w.start(-45, 80, 12.1);  // a new move replaces it
  EXPECT_EQ(w.azimuth(), -45);
  EXPECT_DOUBLE_EQ(w.next_poll(), 12.5);
  EXPECT_TRUE(w.polled(true, 12.5));
  EXPECT_FALSE(w.moving());
  w.start(10, 1, 13);
  w.stop();
  EXPECT_FALSE(w.poll_due(20));
}

}  // namespace
}  // namespace hri::rotctld
