// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "console/console.h"
#include "rotorio/rotor_port.h"

namespace hri {

// LATSKO, the port output tester, from title screen to end.
void latsko(Console& con, RotorPort& port);

}  // namespace hri
