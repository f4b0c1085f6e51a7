// latsko: the port output tester.
#include "outtest/latsko.h"
#include "app/program.h"

int main(int argc, char** argv) {
  return hri::run_program("LATSKO", argc, argv,
                          [](hri::Console& c, hri::RotorPort& p) { hri::latsko(c, p); });
}
