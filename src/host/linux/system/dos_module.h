// SPDX-License-Identifier: MIT
// The module name this library was loaded under.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace linux_host {

// The module name a library file stands for: NAME of a file named
// libNAME.so, in whatever folder; empty for any other file name.
std::string_view ModuleNameOfFile(std::string_view file);

}  // namespace linux_host
