// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta.h"

// Hands the command line to hri_dta_main and returns its result as the exit code.
int main(int argc, char** argv) { return hri::hri_dta_main(argc, argv); }
