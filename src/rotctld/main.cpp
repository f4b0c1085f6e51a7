#include "rotctld/rotctld.h"

int main(int argc, char** argv) { return hri::rotctld::daemon_main(argc, argv); }
