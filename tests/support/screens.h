// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-screen comparisons: the 80x25 screen against its text, row by row,
// and a colour map that gives every written cell's colour by a letter.
//
//   EXPECT_TRUE(ScreenIs(s, R"(
//                                  * KORVAL *
//   )", R"(
//                                  CCCCCCCCCC
//   )", {{'C', {kLightCyan}}}));
//
// Both pictures start after their first line end; rows and columns that
// are not given are spaces.  A space in the colour map stands for a blank
// cell on black whose text colour does not show; any other letter stands
// for the attribute the legend gives it, and every cell under it must have
// exactly that attribute.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "console/screen.h"

namespace hri::test {

using Legend = std::map<char, Attr>;

::testing::AssertionResult ScreenIs(const Screen& s, std::string_view text,
                                    std::string_view colours, const Legend& legend);

}  // namespace hri::test
