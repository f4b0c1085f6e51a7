// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pty_steps.h"

#include <chrono>
#include <string_view>

namespace hri::test {

using namespace std::chrono_literals;

namespace {

// The text shows within 5 s; then the keys are sent.
::testing::AssertionResult answer(PtySession& s, std::string_view text, std::string_view keys) {
  // Since no keys go out after a miss, the dump shows the screen the program really stood at.
  if (!s.wait_for_text(text, 5s))
    return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen\n" << s.dump();
  // Empty keys make the step a pure check that leaves the program waiting, as the last step of
  // korval_to_elevation_card does.
  if (!keys.empty()) s.send(keys);
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult ends_restored(PtySession& s, int code) {
  const ExitStatus e = s.wait_exit(5s);
  // This test comes before the one on the code, so that a program ended by a signal or by the time
  // limit is reported as such and not as a wrong exit code.
  if (!e.exited)
    return ::testing::AssertionFailure() << "did not end by itself (signal " << e.signal
                                         << (e.timed_out ? ", timed out" : "") << ")";
  if (e.code != code)
    return ::testing::AssertionFailure() << "exit code " << e.code << ", not " << code;
  if (!s.modes_restored()) return ::testing::AssertionFailure() << "terminal modes not restored";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult korval_to_elevation_card(PtySession& s) {
  // Each step returns at its first failure, so that keys meant for a later prompt never reach a
  // program that stands at another one.
  if (auto r = answer(s, "KORVAL", " "); !r) return r;
  if (auto r = answer(s, "Lpt2 <2> ?", "1\r"); !r) return r;
  if (auto r = answer(s, "korkeuskortti <k> ?", "k"); !r) return r;
  return answer(s, "Muuttuja u =", "");
}

::testing::AssertionResult latsko_to_values(PtySession& s) {
  if (auto r = answer(s, "* LATSKO *", " "); !r) return r;
  if (auto r = answer(s, "Lpt1 <1> tai Lpt2 <2> ?", "1\r"); !r) return r;
  if (auto r = answer(s, "Suoritetaanko mittausta  k/e ?", "e"); !r) return r;
  // The key goes out here, so the caller finds the program already past this prompt and must wait
  // for the next text itself.
  return answer(s, "Paina jotain", " ");
}

}  // namespace hri::test
