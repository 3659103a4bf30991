// SPDX-License-Identifier: MIT
#include "frame/text.h"

// Table-driven ASCII case folding and strict number parsing, independent of the locale. Bytes
// index the tables as unsigned char, since a negative char would index outside them.
char* UpperCaseInPlace(char* buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(UpperTable[static_cast<unsigned char>(buffer[i])]);
    return buffer + count;
}

int CompareNoCase(const char* first, const char* second) {
    const auto* a = reinterpret_cast<const unsigned char*>(first);
    const auto* b = reinterpret_cast<const unsigned char*>(second);
    // Testing *a alone is enough: only NUL folds to NUL, so equal folded bytes end both texts
    // together.
    while (LowerTable[*a] == LowerTable[*b] && *a != 0) {
        ++a;
        ++b;
    }
    return static_cast<int>(LowerTable[*a]) - static_cast<int>(LowerTable[*b]);
}

bool ParseWholeNumber(const char* text, std::int32_t* result) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    // Nine digits reach at most 999999999, so neither the sum nor its negation overflows; a lone
    // "-" fails here.
    if (length == 0 || length > 9) return false;
    std::int32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    *result = negative ? -value : value;
    return true;
}
