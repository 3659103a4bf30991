// SPDX-License-Identifier: MIT
// The monotonic clock (the same in every process), in nanoseconds and in
// milliseconds.
#pragma once

#include <cstdint>

namespace linux_host {

std::int64_t NowNanoseconds();
std::int64_t MonotonicMilliseconds();

}  // namespace linux_host
