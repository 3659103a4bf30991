// SPDX-License-Identifier: MIT
// The desktop shell: objects as freedesktop.org desktop entries and folders,
// object classes in a registry of the user's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/desktop_records.h"

namespace linux_host {

bool WinSetFileIcon(const char* file, const ICONINFO* icon);
bool WinRegisterObjectClass(const char* className, const char* moduleName);
bool WinDeregisterObjectClass(const char* className);
HOBJECT WinCreateObject(const char* className, const char* title, const char* setup, std::size_t setupLength,
                        const char* location, std::uint32_t flags);
HOBJECT WinQueryObject(const char* identifier);
bool WinSetObjectData(HOBJECT object, const char* setup, std::size_t setupLength);
bool WinDestroyObject(HOBJECT object);
bool WinEnumObjectClasses(OBJCLASS* buffer, std::uint32_t* size);

// The module text of the built-in classes.
inline constexpr std::string_view BuiltInModule = "VORMELAK";

// True for the classes the shell itself provides: Application, Link, Folder.
bool IsBuiltInClass(std::string_view name);

// The longest class entry "class module" (with its NUL) that may be recorded.
inline constexpr std::size_t LongestClassEntry = 500;

}  // namespace linux_host
