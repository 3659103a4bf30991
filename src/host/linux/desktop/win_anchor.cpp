// SPDX-License-Identifier: MIT
// Anchor blocks.
#include "host/linux/desktop/aliases.h"
#include "host/linux/desktop/desktop.h"

namespace linux_host {

namespace {
thread_local HAB threadAnchor = 0;
std::uintptr_t nextAnchor = 0x1000;
}  // namespace

// One anchor block per thread; 0 from WinInitialize when the thread has one.
// Every call of a desktop function begins with WinInitialize: the aliases
// are read afresh for it.

HAB WinInitialize(std::uint32_t) {
    ForgetAliases();
    if (threadAnchor != 0) return 0;
    threadAnchor = __atomic_add_fetch(&nextAnchor, 1, __ATOMIC_RELAXED);
    return threadAnchor;
}

HAB WinQueryAnchorBlock(HWND) { return threadAnchor; }

bool WinTerminate(HAB anchor) {
    if (anchor == 0 || anchor != threadAnchor) return false;
    threadAnchor = 0;
    ForgetAliases();
    return true;
}

}  // namespace linux_host
