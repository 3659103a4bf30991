// SPDX-License-Identifier: MIT
// UTF-8 in names and texts the host receives.
#pragma once

#include <cstddef>
#include <string_view>

namespace linux_host {

// The length of the UTF-8 character at `at`, or 0 when none starts there
// (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t Utf8Length(std::string_view s, std::size_t at);

// True when `s` is valid UTF-8 throughout.
bool ValidUtf8(std::string_view s);

}  // namespace linux_host
