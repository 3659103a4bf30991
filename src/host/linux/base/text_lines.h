// SPDX-License-Identifier: MIT
// The lines of a text held in memory.
#pragma once

#include <string_view>
#include <vector>

namespace linux_host {

// The lines of `text`, each without its newline; a last line without one
// counts too, and a text ending in a newline has no empty line after it.
inline std::vector<std::string_view> TextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace linux_host
