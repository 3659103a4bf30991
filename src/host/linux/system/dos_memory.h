// SPDX-License-Identifier: MIT
// Memory and the hard-error switch.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace linux_host {

APIRET DosAllocMem(void** address, std::uint64_t size, std::uint32_t flags);
APIRET DosFreeMem(void* address);
APIRET DosError(std::uint32_t flags);

// The state of the DosError switch: true while hard errors are disabled.
bool HardErrorsDisabled();

}  // namespace linux_host
