// SPDX-License-Identifier: GPL-2.0-or-later
// latsko: the port output tester.
#include "app/program.h"
#include "outtest/latsko.h"

int main(int argc, char** argv) {
  return hri::run_program("LATSKO", argc, argv,
                          [](hri::Console& c, hri::RotorPort& p) { hri::latsko(c, p); });
}
