// SPDX-License-Identifier: MIT
// A plain reference for the wildcard rules of a search pattern, written for
// clarity rather than speed: the matcher of the directory search is checked
// against it (unit tests, and the fuzz harness in tests/fuzz).
//
// A name is read in units: in a name that is valid UTF-8, the character that
// starts at a place, or one byte where none starts (inside a character); in
// any other name, one byte. '*' takes any run of units, '?' one unit, every
// other pattern byte that very byte. A pattern ending in ".*" also matches a
// name without a dot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace reference {

// The length of the UTF-8 character encoded at `at`, judged by the value it
// encodes (shortest form, no surrogate, at most U+10FFFF); 0 when none.
inline std::size_t CharacterAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length;
    std::uint32_t value;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07;
    else return 0;
    if (at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[at + i]);
        if ((c & 0xC0) != 0x80) return 0;
        value = (value << 6) | (c & 0x3F);
    }
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

inline bool WholeUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = CharacterAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

struct Matcher {
    std::string_view pattern, name;
    bool utf8;
    std::vector<signed char> memo;  // (p, n) -> -1 unknown, 0, 1

    std::size_t Unit(std::size_t at) const {
        const std::size_t n = utf8 ? CharacterAt(name, at) : 1;
        return n == 0 ? 1 : n;
    }

    bool At(std::size_t p, std::size_t n) {
        signed char& known = memo[p * (name.size() + 1) + n];
        if (known >= 0) return known == 1;
        bool result;
        if (p == pattern.size()) {
            result = n == name.size();
        } else if (pattern[p] == '*') {
            result = false;
            for (std::size_t m = n;; m += Unit(m)) {
                if (At(p + 1, m)) {
                    result = true;
                    break;
                }
                if (m >= name.size()) break;
            }
        } else if (n == name.size()) {
            result = false;
        } else if (pattern[p] == '?') {
            result = At(p + 1, n + Unit(n));
        } else {
            result = pattern[p] == name[n] && At(p + 1, n + 1);
        }
        known = result ? 1 : 0;
        return result;
    }
};

inline bool Plain(std::string_view pattern, std::string_view name, bool utf8) {
    Matcher m{pattern, name, utf8, std::vector<signed char>((pattern.size() + 1) * (name.size() + 1), -1)};
    return m.At(0, 0);
}

inline bool Matches(std::string_view pattern, std::string_view name) {
    const bool utf8 = WholeUtf8(name);
    if (Plain(pattern, name, utf8)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos && Plain(pattern.substr(0, pattern.size() - 2), name, utf8);
}

}  // namespace reference
