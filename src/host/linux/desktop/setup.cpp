// SPDX-License-Identifier: MIT
// Setup strings.
#include "host/linux/desktop/setup.h"

namespace linux_host {

// Splits a setup string in one pass over a single index: the outer loop takes a key up to its '=',
// the inner one gathers items up to an unescaped ';'. On failure `pairs` keeps those read before
// the bad one. JoinSetupItems adds commas but no escapes, so its result is a plain value, not
// setup text.
bool ParseSetupString(std::string_view setup, std::vector<SetupPair>& pairs) {
    pairs.clear();
    std::size_t i = 0;
    while (i < setup.size()) {
        if (setup[i] == ';') {
            ++i;
            continue;
        }
        // Stopping at ';' too makes "A;B=1" fail at A instead of giving the key "A;B".
        const std::size_t equals = setup.find_first_of("=;", i);
        if (equals == std::string_view::npos || setup[equals] != '=' || equals == i) return false;
        SetupPair pair;
        pair.key.assign(setup.substr(i, equals - i));
        // "KEY=" thus has one empty item, and back() below is valid.
        pair.items.emplace_back();
        i = equals + 1;
        while (i < setup.size() && setup[i] != ';') {
            const char c = setup[i];
            if (c == '^' && i + 1 < setup.size() &&
                (setup[i + 1] == ';' || setup[i + 1] == ',' || setup[i + 1] == '^')) {
                pair.items.back().push_back(setup[i + 1]);
                i += 2;
            } else if (c == ',') {
                pair.items.emplace_back();
                ++i;
            } else {
                pair.items.back().push_back(c);
                ++i;
            }
        }
        pairs.push_back(std::move(pair));
        if (i < setup.size()) ++i;  // the ';' that ends the pair
    }
    return true;
}

std::string JoinSetupItems(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += items[i];
    }
    return out;
}

}  // namespace linux_host
