// SPDX-License-Identifier: MIT
// Case tables that know only the 26 ASCII letters, and small string operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace detail {
constexpr std::array<unsigned char, 256> MakeCaseTable(unsigned char from, unsigned char to) {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 26; ++i) t[from + i] = static_cast<unsigned char>(to + i);
    return t;
}
}  // namespace detail

inline constexpr std::array<unsigned char, 256> UpperTable = detail::MakeCaseTable('a', 'A');
inline constexpr std::array<unsigned char, 256> LowerTable = detail::MakeCaseTable('A', 'a');

// Upper-cases the first `count` bytes of `buffer`; gives the position after the last.
char* UpperCaseInPlace(char* buffer, std::size_t count);

// 0 when equal without regard to ASCII case, negative or positive otherwise.
int CompareNoCase(const char* first, const char* second);

// True and *result set when `text` is an optional '-' and 1 to 9 decimal
// digits; otherwise false with *result untouched.
bool ParseWholeNumber(const char* text, std::int32_t* result);
