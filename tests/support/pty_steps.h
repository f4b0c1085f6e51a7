// SPDX-License-Identifier: GPL-2.0-or-later
// The routes several pseudo-terminal tests take through a program, and the
// clean end.  A route is scripted as every pty run is: wait for a text on
// the screen (failing with the screen as it stands when it does not come),
// then send the keys that answer it.
#pragma once

#include <gtest/gtest.h>

#include "support/pty.h"

namespace hri::test {

// The program ends within 5 s by itself with the exit code, the terminal's
// modes restored.
::testing::AssertionResult ends_restored(PtySession& s, int code);

// KORVAL from its title, on Lpt1, to the elevation card showing u.
::testing::AssertionResult korval_to_elevation_card(PtySession& s);
// LATSKO from its title, on Lpt1, no measuring, to the key that starts
// its strobed values (sent).
::testing::AssertionResult latsko_to_values(PtySession& s);

}  // namespace hri::test
