// SPDX-License-Identifier: MIT
// libFuzzer target: the format engine and NumberToText. The first byte picks
// the check: NumberToText and NumberToText64 against the C library's own
// conversion, one numeric directive against snprintf, or a whole format text
// over fuzzed values, kept within the engine's contract (widths and
// precisions below 1000, every text long enough for its precision).
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/format.h"

namespace {

[[noreturn]] void Mismatch(const char* what, const std::string& ours, const std::string& theirs) {
    std::fprintf(stderr, "%s: ours '%s', expected '%s'\n", what, ours.c_str(), theirs.c_str());
    std::abort();
}

std::uint64_t Take(const std::uint8_t*& data, std::size_t& size, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes && size > 0; ++i, ++data, --size) v = v << 8 | *data;
    return v;
}

// Digits of `value` in `base` (2 to 16), upper case, the plain way.
std::string Reference(std::uint64_t magnitude, bool negative, unsigned base) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

void CheckNumbers(const std::uint8_t* data, std::size_t size) {
    const int magnitude = 2 + static_cast<int>(Take(data, size, 1) % 15);
    const bool signedBase = Take(data, size, 1) & 1;
    const int base = signedBase ? -magnitude : magnitude;
    const auto word = static_cast<std::uint32_t>(Take(data, size, 4));
    const std::uint64_t wide = Take(data, size, 8);

    char out[34 + 8];
    std::memset(out, 0x55, sizeof out);
    const int n = NumberToText(word, out, base);
    const std::int64_t s = static_cast<std::int32_t>(word);
    const std::string expected =
        signedBase ? Reference(static_cast<std::uint64_t>(s < 0 ? -s : s), s < 0, static_cast<unsigned>(magnitude))
                   : Reference(word, false, static_cast<unsigned>(magnitude));
    if (std::string(out) != expected || n != static_cast<int>(expected.size())) Mismatch("NumberToText", out, expected);
    if (n > 33) std::abort();

    char out64[66 + 8];
    const int n64 = NumberToText64(wide, out64, base);
    const auto s64 = static_cast<std::int64_t>(wide);
    const std::string expected64 = signedBase && s64 < 0 ? Reference(0 - wide, true, static_cast<unsigned>(magnitude))
                                                         : Reference(wide, false, static_cast<unsigned>(magnitude));
    if (std::string(out64) != expected64 || n64 != static_cast<int>(expected64.size()))
        Mismatch("NumberToText64", out64, expected64);
}

void StringSink(void* context, const char* text, std::size_t count) {
    auto* out = static_cast<std::string*>(context);
    out->append(text, count);
    if (out->size() > 1u << 20) std::abort();  // far more than any directive here can make
}

// One numeric directive, as snprintf writes it: flags '-' or '0' (not both:
// the engine pads a left-justified field with its fill character), a width,
// the conversions d u x o.
void CheckDirective(const std::uint8_t* data, std::size_t size) {
    static const char* const Flags[] = {"", "-", "0"};
    const char* flag = Flags[Take(data, size, 1) % 3];
    const unsigned width = static_cast<unsigned>(Take(data, size, 1) % 40);
    static const char Conversions[] = {'d', 'u', 'x', 'o'};
    const char conversion = Conversions[Take(data, size, 1) % 4];
    const auto value = static_cast<std::uint32_t>(Take(data, size, 4));
    char format[16];
    std::snprintf(format, sizeof format, "%%%s%u%c", flag, width, conversion);
    std::string ours;
    const FormatValue values[] = {FormatValue(value)};
    FormatEngine(StringSink, &ours, format, values);
    char theirs[64];
    char cformat[16];
    std::snprintf(cformat, sizeof cformat, "%%%s%u%c", flag, width, conversion == 'x' ? 'X' : conversion);
    if (conversion == 'd') std::snprintf(theirs, sizeof theirs, cformat, static_cast<std::int32_t>(value));
    else std::snprintf(theirs, sizeof theirs, cformat, value);
    if (ours != theirs) Mismatch(format, ours, theirs);
}

// A format text (the input up to its first NUL) over six values of fuzzed
// kinds made from the bytes after it.
void CheckFormat(const std::uint8_t* data, std::size_t size) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (nul == nullptr) return;
    const std::string format(reinterpret_cast<const char*>(data), static_cast<std::size_t>(nul - data));
    size -= static_cast<std::size_t>(nul - data) + 1;
    data = nul + 1;
    // Within the contract: no run of more than three digits, a width or
    // precision taken from a value below 1000.
    std::size_t run = 0;
    for (const char c : format) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 3) return;
    }
    const bool starred = format.find('*') != std::string::npos;
    std::vector<std::string> texts;
    std::vector<FormatValue> values;
    for (int i = 0; i < 6; ++i) {
        const unsigned kind = static_cast<unsigned>(Take(data, size, 1) % 3);
        if (kind == 0) {
            values.emplace_back(static_cast<std::uint32_t>(Take(data, size, 2) % 1000));
        } else if (kind == 1) {
            const std::uint64_t wide = Take(data, size, 8);
            values.push_back(Count64(starred ? wide % 1000 : wide));
        } else {
            const std::size_t length = static_cast<std::size_t>(Take(data, size, 1));
            std::string text(reinterpret_cast<const char*>(data), length < size ? length : size);
            Take(data, size, text.size());
            text.resize(1024, 0);  // holds any precision below 1000
            texts.push_back(std::move(text));
            values.emplace_back(static_cast<const char*>(nullptr));  // placed below, once texts stays put
        }
    }
    for (std::size_t i = 0, t = 0; i < values.size(); ++i)
        if (values[i].kind == FormatValue::Text) values[i] = FormatValue(texts[t++].c_str());
    std::string out;
    FormatEngine(StringSink, &out, format.c_str(), values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    if (mode == 0) CheckNumbers(data + 1, size - 1);
    else if (mode == 1) CheckDirective(data + 1, size - 1);
    else CheckFormat(data + 1, size - 1);
    return 0;
}
