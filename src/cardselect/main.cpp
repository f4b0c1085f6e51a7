// korval: the card-select tester.
#include "cardselect/korval.h"
#include "app/program.h"

int main() {
  return hri::run_program("KORVAL", [](hri::Console& c, hri::RotorPort& p) { hri::korval(c, p); });
}
