// SPDX-License-Identifier: MIT
// Keystrokes from the controlling terminal, decoded into PC keyboard codes.
#pragma once

#include <cstdint>

#include "host/console_records.h"

namespace linux_host {

APIRET KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKBD handle);

}  // namespace linux_host
