// SPDX-License-Identifier: MIT
// Memory and the hard-error switch (the entries are in system.h).
#pragma once

namespace linux_host {

// The state of the DosError switch: true while hard errors are disabled.
bool HardErrorsDisabled();

}  // namespace linux_host
