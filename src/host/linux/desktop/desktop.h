// SPDX-License-Identifier: MIT
// The desktop family's host entries: anchor blocks, one per thread
// (win_anchor); objects as freedesktop.org desktop entries and folders
// (win_objects); object classes in a registry of the user's (win_classes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/desktop_records.h"
#include "host/host.h"

namespace linux_host {

HAB WinInitialize(std::uint32_t options);
HAB WinQueryAnchorBlock(HWND window);
bool WinTerminate(HAB anchor);

bool WinSetFileIcon(const char* file, const ICONINFO* icon);
bool WinRegisterObjectClass(const char* className, const char* moduleName);
bool WinDeregisterObjectClass(const char* className);
HOBJECT WinCreateObject(const char* className, const char* title, const char* setup, std::size_t setupLength,
                        const char* location, std::uint32_t flags);
HOBJECT WinQueryObject(const char* identifier);
bool WinSetObjectData(HOBJECT object, const char* setup, std::size_t setupLength);
bool WinDestroyObject(HOBJECT object);
bool WinEnumObjectClasses(OBJCLASS* buffer, std::uint32_t* size);

}  // namespace linux_host
