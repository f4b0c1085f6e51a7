// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's detection wait on a recording port whose status inputs are
// scripted: what the log says of each round, of every sweep-inhibit period,
// and of the control number that answered.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/signals.h"
#include "base/unique_fd.h"
#include "rotctld/listener.h"
#include "rotctld/log.h"
#include "rotctld/rotor.h"
#include "rotctld/server.h"
#include "support/doubles.h"
#include "support/files.h"

namespace hri::rotctld {
namespace {

using test::kInhibit;
using test::kReady;

// The status reads of one detection round: inhibited, no answer to any of
// the 256 values, or an answer once `value` has been written.
void inhibited(std::vector<std::uint8_t>& reads) { reads.push_back(kInhibit); }
void unanswered(std::vector<std::uint8_t>& reads) { reads.insert(reads.end(), 257, 0x00); }
void answered_at(std::vector<std::uint8_t>& reads, int value) {
  reads.insert(reads.end(), static_cast<std::size_t>(value) + 1, 0x00);
  reads.push_back(kReady);
}

// The log of a detection wait over the rounds scripted.
std::string detection_log(const std::vector<std::uint8_t>& status_reads) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  {
    test::RecordingPort io;
    io.reads(0x379, status_reads);
    RotorPort port(io, [](unsigned) {});
    port.choose_port_set(1);
    AzimuthRotor rotor(port, test::sample_constants());
    MonotonicClock clock(1000);
    SignalWatch signals({SIGUSR1});
    DaemonLog log(write_end.get());
    Listener listener(log);
    Server server(log, clock, signals, listener, rotor, "test");
    EXPECT_TRUE(server.wait_for_detection("LPT1 (0x378)"));
  }
  write_end.reset();
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(read_end.get(), buf, sizeof buf)) > 0)
    text.append(buf, static_cast<std::size_t>(n));
  return text;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(RotctldDetection, TheControlNumberThatAnsweredIsNamed) {
  for (const int value : {0, 7, 200, 255}) {
    std::vector<std::uint8_t> reads;
    answered_at(reads, value);
    const std::string log = detection_log(reads);
    EXPECT_NE(log.find("answered at control number " + std::to_string(value) + "\n"),
              std::string::npos)
        << log;
  }
}

// Each sweep-inhibit period is told once, however many rounds it lasts; a
// second period after a sweep is told again.
TEST(RotctldDetection, EverySweepInhibitPeriodIsToldOnce) {
  std::vector<std::uint8_t> reads;
  inhibited(reads);
  inhibited(reads);
  inhibited(reads);
  unanswered(reads);
  inhibited(reads);
  inhibited(reads);
  unanswered(reads);
  answered_at(reads, 42);
  const std::string log = detection_log(reads);
  EXPECT_EQ(count_of(log, "sweep inhibit is on: waiting for it to clear"), 2u) << log;
  EXPECT_NE(log.find("detection sweep 1: no answer"), std::string::npos) << log;
  EXPECT_NE(log.find("detection sweep 2: no answer"), std::string::npos) << log;
  EXPECT_LT(log.find("detection sweep 1:"), log.rfind("sweep inhibit is on")) << log;
  EXPECT_NE(log.find("answered at control number 42"), std::string::npos) << log;
}

}  // namespace
}  // namespace hri::rotctld
