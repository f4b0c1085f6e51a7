// SPDX-License-Identifier: GPL-2.0-or-later
// CPU time of another process, for the benchmarks' idle-cost figures.
#pragma once

#include <sys/types.h>

namespace hri::test {

// CPU time the process has used so far, in seconds: the scheduler's
// nanosecond run time (/proc/<pid>/schedstat) where the kernel gives it,
// else utime + stime from /proc/<pid>/stat in clock ticks; 0 when neither
// can be read.
double cpu_seconds(pid_t pid);

}  // namespace hri::test
