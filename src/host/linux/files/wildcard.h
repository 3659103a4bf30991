// SPDX-License-Identifier: MIT
// The wildcard rules of a search pattern (its last component only): '*' any
// run of characters, '?' one character, every other byte that byte, exact in
// case; in a name that is not UTF-8 a character is a byte. A pattern that ends
// in ".*" also matches a name without a dot. Pure functions over bytes.
#pragma once

#include <string_view>

namespace linux_host {

bool NameMatches(std::string_view pattern, std::string_view name);

// The same rules with the 26 ASCII letters matched without regard to case
// (for names that are case-blind): as NameMatches of both texts with those
// letters in lower case.
bool NameMatchesIgnoringCase(std::string_view pattern, std::string_view name);

}  // namespace linux_host
