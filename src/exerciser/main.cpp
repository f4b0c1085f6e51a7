// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO, the azimuth exerciser.
#include "app/program.h"
#include "console/console.h"
#include "exerciser/dialog.h"
#include "rotorio/rotor_port.h"

// Hands run_program the arguments and a callback that runs rotako on the given console and port,
// in the current directory.
int main(int argc, char** argv) {
  return hri::run_program("ROTAKO", argc, argv,
                          [](hri::Console& c, hri::RotorPort& p) { hri::rotako(c, p); });
}
