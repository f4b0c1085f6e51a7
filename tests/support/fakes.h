// SPDX-License-Identifier: GPL-2.0-or-later
// The test doubles (support/doubles.h) and what the tests add to them with
// GoogleTest: a console that fails a test on keys its dialog never read, a
// port failure's text, and a check of screen cells.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "support/doubles.h"

namespace hri::test {

// A TestConsole for a whole dialog: the test fails when the dialog ends
// with scripted keys it never read, so that a script cannot hide a question
// the dialog no longer asks behind keys that happen to be left over.
struct ScriptedConsole : TestConsole {
  ScriptedConsole() = default;
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;
  ~ScriptedConsole() {
    EXPECT_EQ(keys.remaining(), 0u) << "scripted keys left over: the dialog ended without "
                                       "reading them";
  }
};

// What the PortFailure that fn throws says; a test failure when it throws
// none.
std::string failure_of(const std::function<void()>& fn);

// Checks cells col..col+len-1 of a row: text, and every cell's colour.
::testing::AssertionResult CellsAre(const Screen& s, int col, int row, std::string_view utf8,
                                    int fg, int bg = 0, bool blink = false);

}  // namespace hri::test
