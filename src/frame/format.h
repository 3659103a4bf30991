// SPDX-License-Identifier: MIT
// The library's own formatter: percent directives over typed values.
//
// Each value is a 32-bit number, a 64-bit count (sizes and drive byte counts,
// printed whole by the numeric conversions) or a text address. The directive
// language: %[-][0][width|*][.[precision|*]][l]conv with conv one of
// b o u x d (numbers), c (a character), s (a text). A precision on a number
// places a decimal point before that many last digits (fixed point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

struct FormatValue {
    enum Kind : std::uint8_t { Word, Wide, Text };
    Kind kind;
    union {
        std::uint32_t word;
        std::uint64_t wide;
        const char* text;
    };
    constexpr FormatValue(std::int32_t v) : kind(Word), word(static_cast<std::uint32_t>(v)) {}
    constexpr FormatValue(std::uint32_t v) : kind(Word), word(v) {}
    constexpr FormatValue(char v) : kind(Word), word(static_cast<unsigned char>(v)) {}
    constexpr FormatValue(const char* v) : kind(Text), text(v) {}
    constexpr FormatValue(char* v) : kind(Text), text(v) {}
};

// A 64-bit count for the numeric conversions.
constexpr FormatValue Count64(std::uint64_t v) {
    FormatValue f(std::uint32_t{0});
    f.kind = FormatValue::Wide;
    f.wide = v;
    return f;
}

using FormatSink = void (*)(void* context, const char* text, std::size_t count);

int FormatEngine(FormatSink sink, void* context, const char* format, std::span<const FormatValue> values);

// Writes the output into `destination`, NUL-terminated after every piece.
// The destination must hold the whole output.
int FormatString(char* destination, const char* format, std::initializer_list<FormatValue> values = {});

// Digits of `value` in base |base| (2 to 16); a negative base reads the value as
// signed. Writes them with a NUL; gives the count written. Needs 34 bytes.
int NumberToText(std::uint32_t value, char* destination, int base);

// The same for a 64-bit value; needs 66 bytes.
int NumberToText64(std::uint64_t value, char* destination, int base);
