// ROTAKO, the azimuth exerciser.
#include "console/console.h"
#include "exerciser/dialog.h"
#include "app/program.h"
#include "rotorio/rotor_port.h"

int main() {
  return hri::run_program("ROTAKO", [](hri::Console& c, hri::RotorPort& p) { hri::rotako(c, p); });
}
