// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/run_error.h"

namespace hri {

void raise_run_error(int code) { throw RunError{code}; }

}  // namespace hri
