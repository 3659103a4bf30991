// SPDX-License-Identifier: MIT
#include "frame/format.h"

#include <cstring>

#include "frame/text.h"

namespace {

// Turns numbers into digits and expands printf-like formats into pieces of text handed to a sink.
// FormatEngine reads the format once from left to right and takes values in the same order through
// Scan; numbers are converted into a local buffer by the NumberToText pair, which share
// WriteDigits. FormatString is the engine with a sink that appends to memory. The caller must
// supply a destination large enough for the whole output, since no size is passed.
constexpr char Digits[] = "0123456789ABCDEF";

// Needs a base from 2 to 16, the range Digits covers. The count returned includes the sign but not
// the NUL. The 66 bytes of scratch fit the longest case: 64 binary digits, a sign and the NUL.
template <typename Unsigned>
int WriteDigits(Unsigned magnitude, bool negative, unsigned base, char* destination) {
    // Produced least significant first into scratch, then copied in order.
    char scratch[66];
    char* p = scratch + sizeof scratch - 1;
    *p = 0;
    do {
        *--p = Digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    const int count = static_cast<int>(scratch + sizeof scratch - 1 - p);
    std::memcpy(destination, p, static_cast<std::size_t>(count) + 1);
    return count;
}

// A cursor over the values that never runs past the end: once they are used up, Take gives null
// and TakeWord gives 0. TakeWord keeps the low 32 bits of a wide value, and a text value yields 0
// but is still consumed.
struct Scan {
    std::span<const FormatValue> values;
    std::size_t next = 0;
    const FormatValue* Take() { return next < values.size() ? &values[next++] : nullptr; }
    std::uint32_t TakeWord() {
        const FormatValue* v = Take();
        if (v == nullptr) return 0;
        if (v->kind == FormatValue::Word) return v->word;
        if (v->kind == FormatValue::Wide) return static_cast<std::uint32_t>(v->wide);
        return 0;
    }
};

void Fill(FormatSink sink, void* context, char fill, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) sink(context, &fill, 1);
}

}  // namespace

// A negative base asks for a signed reading in base -base: 0xFFFFFFFF gives "-1" with -10 and
// "4294967295" with 10.
int NumberToText(std::uint32_t value, char* destination, int base) {
    if (base < 0) {
        // Work on the value made non-positive, so the most negative needs no special case.
        const auto signedValue = static_cast<std::int32_t>(value);
        const bool negative = signedValue < 0;
        std::int64_t v = negative ? signedValue : -static_cast<std::int64_t>(signedValue);
        return WriteDigits(static_cast<std::uint64_t>(-v), negative, static_cast<unsigned>(-base), destination);
    }
    return WriteDigits(value, false, static_cast<unsigned>(base), destination);
}

int NumberToText64(std::uint64_t value, char* destination, int base) {
    if (base < 0) {
        const auto signedValue = static_cast<std::int64_t>(value);
        const bool negative = signedValue < 0;
        // Unsigned subtraction wraps, so the most negative value gives 2^63 without signed
        // overflow.
        const std::uint64_t magnitude = negative ? 0 - value : value;
        return WriteDigits(magnitude, negative, static_cast<unsigned>(-base), destination);
    }
    return WriteDigits(value, false, static_cast<unsigned>(base), destination);
}

// Each directive is read as '-', '0', width, '.', precision, 'l' and conversion, in that order. A
// '*' takes its value before the converted one, so width, precision and value must be passed in
// that sequence. The return is a constant 0, not a length, so callers measure the text themselves.
int FormatEngine(FormatSink sink, void* context, const char* format, std::span<const FormatValue> values) {
    Scan scan{values};
    const char* p = format;
    while (*p != 0) {
        if (*p != '%') {
            const char* start = p;
            while (*p != 0 && *p != '%') ++p;
            sink(context, start, static_cast<std::size_t>(p - start));
            continue;
        }
        ++p;
        bool left = false;
        char fill = ' ';
        if (*p == '-') {
            left = true;
            ++p;
        }
        // The first zero is the fill flag and not part of the width: "%05u" has fill '0' and width
        // 5.
        if (*p == '0') {
            fill = '0';
            ++p;
        }
        std::size_t width = 0;
        if (*p == '*') {
            width = scan.TakeWord();
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<std::size_t>(*p++ - '0');
        }
        bool hasPrecision = false;
        std::size_t precision = 0;
        if (*p == '.') {
            hasPrecision = true;
            ++p;
            if (*p == '*') {
                precision = scan.TakeWord();
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + static_cast<std::size_t>(*p++ - '0');
            }
        }
        // The 'l' is skipped without effect, because the kind of the value decides between 32 and
        // 64 bits.
        if (LowerTable[static_cast<unsigned char>(*p)] == 'l') ++p;
        const char conversion = *p;
        if (conversion == 0) break;  // a format must not end inside a directive
        ++p;

        char number[128];
        const char* text = number;
        std::size_t length = 0;
        bool numeric = false;
        int base = 0;
        switch (conversion) {
            case 'b':
            case 'B': base = 2; break;
            case 'o':
            case 'O': base = 8; break;
            case 'u':
            case 'U': base = 10; break;
            case 'x':
            case 'X': base = 16; break;
            case 'd':
            case 'D': base = -10; break;
            case 'c': {
                number[0] = static_cast<char>(scan.TakeWord() & 0xFF);
                length = 1;
                break;
            }
            case 's': {
                const FormatValue* v = scan.Take();
                // A missing value, or one that is no text, prints as the empty
                // text, whatever the precision says.
                const bool given = v != nullptr && v->kind == FormatValue::Text && v->text != nullptr;
                text = given ? v->text : "";
                // Here the precision is an exact count and not an upper limit: the text is not
                // searched for a NUL, so it must hold at least that many bytes.
                length = !given ? 0 : hasPrecision ? precision : std::strlen(text);
                break;
            }
            default:
                length = 0;  // not used by the library's formats: emits nothing
                break;
        }
        if (base != 0) {
            numeric = true;
            const FormatValue* v = scan.Take();
            if (v != nullptr && v->kind == FormatValue::Wide)
                length = static_cast<std::size_t>(NumberToText64(v->wide, number, base));
            else
                length = static_cast<std::size_t>(
                    NumberToText(v != nullptr && v->kind == FormatValue::Word ? v->word : 0, number, base));
            // The limit keeps the result within the 128 bytes of number: a sign, 125 digits, the
            // point and the NUL.
            if (hasPrecision && precision <= 124) {
                // Fixed point: pad to precision + 1 digits, then a point before the last p.
                const std::size_t sign = number[0] == '-' ? 1 : 0;
                std::size_t digits = length - sign;
                if (precision > 0 && digits <= precision) {
                    // With precision 2, the value 5 has one digit and gets two zeros, "005", which
                    // the point then turns into "0.05". A value of -1234 needs no padding and
                    // becomes "-12.34".
                    const std::size_t pad = precision + 1 - digits;
                    std::memmove(number + sign + pad, number + sign, digits + 1);
                    std::memset(number + sign, '0', pad);
                    digits += pad;
                    length += pad;
                }
                const std::size_t point = sign + digits - precision;
                // The ranges overlap, so this must be memmove; the extra byte carries the NUL
                // along. With precision 0 the point lands after the last digit.
                std::memmove(number + point + 1, number + point, length - point + 1);
                number[point] = '.';
                ++length;
            }
        }
        if (!left && width > length) {
            // The sign goes out before the zeros: -5 under "%04d" sends '-', then "00", then "5",
            // giving "-005" and not "00-5". Text that starts with '-' is not split this way.
            if (numeric && text[0] == '-' && fill == '0') {
                sink(context, text, 1);
                ++text;
                --length;
                --width;
            }
            Fill(sink, context, fill, width - length);
        }
        if (length > 0) sink(context, text, length);
        if (left && width > length) Fill(sink, context, fill, width - length);
    }
    return 0;
}

namespace {
// The context is the address of the write cursor, so each piece continues where the last one
// ended. The NUL written after a piece is overwritten by the next, leaving the text terminated at
// every step.
void BufferSink(void* context, const char* text, std::size_t count) {
    auto** cursor = static_cast<char**>(context);
    std::memcpy(*cursor, text, count);
    *cursor += count;
    **cursor = 0;
}
}  // namespace

int FormatString(char* destination, const char* format, std::initializer_list<FormatValue> values) {
    char* cursor = destination;
    return FormatEngine(BufferSink, &cursor, format, std::span<const FormatValue>(values.begin(), values.size()));
}
