// Scripted runs of the programs in a pseudo-terminal: a list of (text to
// wait for, keys to send then) steps, the two routes the trace tests take to
// a program that touches its port on its own, and the clean end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty.h"

namespace hri::test {

struct PtyStep {
  std::string wait;  // a text the screen shows within 5 s
  std::string send;  // the keys sent then; none when empty
};

// The steps in order; the first text that does not come fails, with the
// screen as it stands.
::testing::AssertionResult steps_done(PtySession& s, const std::vector<PtyStep>& steps);

// The program ends within 5 s by itself with the exit code, the terminal's
// modes restored.
::testing::AssertionResult ends_restored(PtySession& s, int code);

// KORVAL from its title, on Lpt1, to the elevation card showing u.
std::vector<PtyStep> korval_to_elevation_card();
// LATSKO from its title, on Lpt1, no measuring, to the key that starts
// its strobed values (sent).
std::vector<PtyStep> latsko_to_values();

}  // namespace hri::test
