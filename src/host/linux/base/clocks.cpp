// SPDX-License-Identifier: MIT
// The monotonic clock, read through the system-call table.
#include "host/linux/base/clocks.h"

#include <time.h>

#include "host/linux/base/system_calls.h"

namespace linux_host {

std::int64_t NowNanoseconds() {
    struct timespec now {};
    Sys.clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t MonotonicMilliseconds() { return NowNanoseconds() / 1000000; }

}  // namespace linux_host
