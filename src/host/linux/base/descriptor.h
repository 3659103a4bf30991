// SPDX-License-Identifier: MIT
// A descriptor with one owner: closed (through the system-call table) when
// its owner goes, handed on by moving, never copied, so it is closed once.
#pragma once

#include "host/linux/base/system_calls.h"

namespace linux_host {

struct UniqueDescriptor {
    int fd = -1;

    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int f) : fd(f) {}
    ~UniqueDescriptor() { Close(); }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }

    // Whether it holds a descriptor.
    bool IsOpen() const { return fd >= 0; }
    // Closes it now (once); the close's own result, 0 when there was nothing to close.
    int Close() {
        const int result = fd >= 0 ? Sys.close(fd) : 0;
        fd = -1;
        return result;
    }
};

}  // namespace linux_host
