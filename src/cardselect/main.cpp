// korval: the card-select tester.
#include "cardselect/korval.h"
#include "app/program.h"

// Whatever run_program returns becomes the exit status; the lambda only passes its arguments on.
int main(int argc, char** argv) {
  return hri::run_program("KORVAL", argc, argv,
                          [](hri::Console& c, hri::RotorPort& p) { hri::korval(c, p); });
}
