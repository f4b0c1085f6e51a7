// SPDX-License-Identifier: GPL-2.0-or-later
// A test of a dialog that drives the rotor interface: a scripted console
// and a recording port, with the delays the port layer asks for taken on
// the console's fake clock.  KORVAL's and LATSKO's tests build on it.
#pragma once

#include <gtest/gtest.h>

#include "console/screen.h"
#include "rotorio/rotor_port.h"
#include "support/fakes.h"

namespace hri::test {

class PortDialogTest : public ::testing::Test {
 protected:
  const Screen& s() const { return t.screen(); }

  ScriptedConsole t;
  RecordingPort io;
  RotorPort port{io, [this](unsigned ms) { t.con.delay(ms); }};
};

}  // namespace hri::test
