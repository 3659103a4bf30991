// SPDX-License-Identifier: MIT
// What the class registry of win_classes tells the rest of the desktop.
#pragma once

#include <string_view>

namespace linux_host {

// True when the registry records a class `name` in any case: such a class
// has no objects here, and no alias takes it as a built-in one.
bool IsRecordedClass(std::string_view name);

}  // namespace linux_host
