// SPDX-License-Identifier: MIT
// Memory and hard errors.
#include "host/linux/system/dos_memory.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include "host/linux/system/system.h"

namespace linux_host {

namespace {

// The interpreter's own allocator, when it offers one: a result buffer the
// interpreter takes over must be one it can free.
using ULONG = unsigned long;
using AllocateFn = void* (*)(ULONG);
using FreeFn = ULONG (*)(void*);

AllocateFn InterpreterAllocate() {
    static AllocateFn fn = reinterpret_cast<AllocateFn>(dlsym(RTLD_DEFAULT, "RexxAllocateMemory"));
    return fn;
}
FreeFn InterpreterFree() {
    static FreeFn fn = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "RexxFreeMemory"));
    return fn;
}

}  // namespace

APIRET DosAllocMem(void** address, std::uint64_t size, std::uint32_t) {
    if (size == 0) size = 1;
    void* p = nullptr;
    if (AllocateFn allocate = InterpreterAllocate()) p = allocate(static_cast<ULONG>(size));
    else p = std::malloc(size);
    if (p == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    *address = p;
    return NO_ERROR;
}

APIRET DosFreeMem(void* address) {
    if (address == nullptr) return NO_ERROR;
    if (FreeFn release = InterpreterFree()) {
        release(address);
    } else {
        std::free(address);
    }
    return NO_ERROR;
}

namespace {
std::atomic<bool> hardErrorsDisabled = false;
}  // namespace

APIRET DosError(std::uint32_t flags) {
    hardErrorsDisabled = (flags & FERR_ENABLEHARDERR) == 0;
    return NO_ERROR;
}

bool HardErrorsDisabled() { return hardErrorsDisabled; }

}  // namespace linux_host
