// SPDX-License-Identifier: MIT
// Small helpers the cheap fuzz targets share: the input cut into parts, and
// a stop that says which rule broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The input as text, cut at each NUL into at most `most` parts (the last
// takes the rest, NULs included); missing parts are empty.
inline std::vector<std::string_view> Parts(const std::uint8_t* data, std::size_t size, std::size_t most) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < most) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) break;
        parts.push_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    parts.push_back(rest);
    parts.resize(most);
    return parts;
}

[[noreturn]] inline void Broken(const char* rule, std::string_view detail = {}) {
    std::fprintf(stderr, "broken: %s", rule);
    if (!detail.empty()) std::fprintf(stderr, " [%.*s]", static_cast<int>(detail.size()), detail.data());
    std::fprintf(stderr, "\n");
    std::abort();
}

inline void Check(bool holds, const char* rule, std::string_view detail = {}) {
    if (!holds) Broken(rule, detail);
}

}  // namespace fuzz
