// SPDX-License-Identifier: MIT
// Sleeping and system information (the entries are in system.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace linux_host {

// Waits `milliseconds`, all of them unless the script is halted: other signals
// that wake the wait do not shorten it. False when a halt ended it. The caller
// holds a HaltWatch.
bool WaitUnlessHalted(std::uint64_t milliseconds);

// The kernel's major and minor version from a release text ("6.1.0-13-amd64").
struct KernelVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t revision = 0;
};
KernelVersion ParseKernelRelease(std::string_view release);

}  // namespace linux_host
