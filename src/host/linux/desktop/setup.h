// SPDX-License-Identifier: MIT
// Setup strings: "KEY=value" pairs, each ended by ';' (the last may lack it).
// In a value "^;", "^," and "^^" stand for ';', ',' and '^'; a '^' before
// anything else, and every '\', stay as they are. A pure function over bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linux_host {

// One pair. The value is kept as its items, split at each ',' that is not
// escaped: list keys take them as the list, other keys join them again.
struct SetupPair {
    std::string key;
    std::vector<std::string> items;
};

// Splits a setup string into its pairs, in order. False when a pair has no
// '=' or an empty key; empty pieces (";;") are no pairs. Nothing else about
// keys or values is judged here.
bool ParseSetupString(std::string_view setup, std::vector<SetupPair>& pairs);

// The items of a value joined again with ',': the value of a key that is no list.
std::string JoinSetupItems(const std::vector<std::string>& items);

}  // namespace linux_host
