// latsko: the port output tester.
#include "outtest/latsko.h"
#include "app/program.h"

int main() {
  return hri::run_program("LATSKO", [](hri::Console& c, hri::RotorPort& p) { hri::latsko(c, p); });
}
