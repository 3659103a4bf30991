// SPDX-License-Identifier: MIT
// Anchor blocks: one per thread, handed out by WinInitialize.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace linux_host {

HAB WinInitialize(std::uint32_t options);
HAB WinQueryAnchorBlock(HWND window);
bool WinTerminate(HAB anchor);

}  // namespace linux_host
