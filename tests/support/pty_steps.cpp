#include "support/pty_steps.h"

#include <chrono>

namespace hri::test {

using namespace std::chrono_literals;

::testing::AssertionResult steps_done(PtySession& s, const std::vector<PtyStep>& steps) {
  for (const PtyStep& step : steps) {
    if (!s.wait_for_text(step.wait, 5s))
      return ::testing::AssertionFailure() << "no \"" << step.wait << "\" on the screen\n"
                                           << s.dump();
    if (!step.send.empty()) s.send(step.send);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ends_restored(PtySession& s, int code) {
  const ExitStatus e = s.wait_exit(5s);
  if (!e.exited)
    return ::testing::AssertionFailure() << "did not end by itself (signal " << e.signal
                                         << (e.timed_out ? ", timed out" : "") << ")";
  if (e.code != code)
    return ::testing::AssertionFailure() << "exit code " << e.code << ", not " << code;
  if (!s.modes_restored()) return ::testing::AssertionFailure() << "terminal modes not restored";
  return ::testing::AssertionSuccess();
}

std::vector<PtyStep> korval_to_elevation_card() {
  return {
      {"KORVAL", " "}, {"Lpt2 <2> ?", "1\r"}, {"korkeuskortti <k> ?", "k"}, {"Muuttuja u =", ""}};
}

std::vector<PtyStep> latsko_to_values() {
  return {{"* LATSKO *", " "},
          {"Lpt1 <1> tai Lpt2 <2> ?", "1\r"},
          {"Suoritetaanko mittausta  k/e ?", "e"},
          {"Paina jotain", " "}};
}

}  // namespace hri::test
