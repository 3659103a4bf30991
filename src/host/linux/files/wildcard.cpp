// SPDX-License-Identifier: MIT
// The wildcard rules of a search pattern.
#include "host/linux/files/wildcard.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/linux/base/name_case.h"
#include "host/linux/base/utf8_text.h"

namespace linux_host {

namespace {

// The length of the unit of `name` at `at`: in a name that is valid UTF-8 the
// character that starts there, or one byte inside a character (where a
// literal byte of a pattern that is not UTF-8 can leave a match); one byte in
// any other name. Never 0, so every step of a match advances.
std::size_t UnitAt(std::string_view name, std::size_t at, bool utf8) {
    const std::size_t n = utf8 ? Utf8Length(name, at) : 1;
    return n == 0 ? 1 : n;
}

// '*' any run of units, '?' one unit; every other pattern byte matches that
// byte, exact in case. Where every place a match can reach is the start of a
// unit (a name that is not UTF-8, or a pattern that is: its characters match
// whole characters), the units are fixed and the usual scan with one star to
// go back to is exact.
bool WildcardByUnits(std::string_view pattern, std::string_view name, bool utf8) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += UnitAt(name, n, utf8);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starN += UnitAt(name, starN, utf8);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The same rules for a pattern that is not UTF-8 against a name that is: a
// literal byte may stop inside a character, and the places a later star can
// reach then depend on where earlier parts stopped. So every place of the
// name keeps the set of pattern positions alive there; a step moves on by one
// to four bytes, so five rows of that set are enough.
bool WildcardByPlaces(std::string_view pattern, std::string_view name) {
    const std::size_t width = pattern.size() + 1;
    constexpr std::size_t Rows = 5;
    char small[Rows * 256];
    std::vector<char> large;
    char* rows = small;
    if (width > 256) {
        large.resize(Rows * width);
        rows = large.data();
    }
    std::memset(rows, 0, Rows * width);
    auto row = [&](std::size_t place) { return rows + (place % Rows) * width; };
    row(0)[0] = 1;
    for (std::size_t n = 0;; ++n) {
        char* here = row(n);
        for (std::size_t p = 0; p < pattern.size(); ++p)
            if (here[p] != 0 && pattern[p] == '*') here[p + 1] = 1;  // a star may take nothing
        if (n == name.size()) return here[pattern.size()] != 0;
        const std::size_t unit = UnitAt(name, n, true);
        for (std::size_t p = 0; p < pattern.size(); ++p) {
            if (here[p] == 0) continue;
            if (pattern[p] == '*') row(n + unit)[p] = 1;
            else if (pattern[p] == '?') row(n + unit)[p + 1] = 1;
            else if (pattern[p] == name[n]) row(n + 1)[p + 1] = 1;
        }
        std::memset(here, 0, width);  // the row of place n + 5
    }
}

bool Wildcard(std::string_view pattern, std::string_view name, bool utf8) {
    if (utf8 && !ValidUtf8(pattern)) return WildcardByPlaces(pattern, name);
    return WildcardByUnits(pattern, name, utf8);
}

// `text` with the ASCII letters in lower case, in `small` when it fits there,
// else in `large`.
std::string_view Lowered(std::string_view text, char (&small)[256], std::string& large) {
    char* out = small;
    if (text.size() > sizeof small) {
        large.resize(text.size());
        out = large.data();
    }
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = LowerAscii(text[i]);
    return {out, text.size()};
}

}  // namespace

bool NameMatchesIgnoringCase(std::string_view pattern, std::string_view name) {
    char smallPattern[256], smallName[256];
    std::string largePattern, largeName;
    return NameMatches(Lowered(pattern, smallPattern, largePattern), Lowered(name, smallName, largeName));
}

bool NameMatches(std::string_view pattern, std::string_view name) {
    const bool utf8 = ValidUtf8(name);
    if (Wildcard(pattern, name, utf8)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos && Wildcard(pattern.substr(0, pattern.size() - 2), name, utf8);
}

}  // namespace linux_host
