// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "console/console.h"
#include "rotorio/rotor_port.h"

namespace hri {

// KORVAL, the card-select tester, from title screen to end.
void korval(Console& con, RotorPort& port);

}  // namespace hri
