/*
 * Throws run-time errors by number, leaving their address at 0.
 */
#include "console/errors.h"

namespace hri {

void raise_run_error(int code) { throw RunError{code}; }

}  // namespace hri
