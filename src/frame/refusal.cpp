// SPDX-License-Identifier: MIT
#include "frame/refusal.h"

#include <cstring>

#include "frame/contract.h"
#include "frame/format.h"
#include "frame/text.h"

namespace {

// The bytes of a text shown in a line; a longer one is cut, with "..." after it.
constexpr std::size_t ShownBytes = 255;

// A line being built, in storage of the call: each byte of a shown text takes
// at most four ("\x1f"), so a line of the longest shown text fits.
struct LineText {
    // 4 * 255 + 512 gives 1532 bytes: 1020 for a shown text in which each byte is escaped, and 512
    // for the function name, quotes, dots and reason around it.
    char text[4 * ShownBytes + 512];
    std::size_t length = 0;
};

// Copies by count, so `text` needs no NUL of its own. One byte is kept for the NUL: at length 1531
// the room is 0 and further text is dropped, so an overlong line loses its end instead of
// overrunning the buffer.
void Append(LineText& line, const char* text, std::size_t count) {
    const std::size_t room = sizeof line.text - 1 - line.length;
    if (count > room) count = room;
    std::memcpy(line.text + line.length, text, count);
    line.length += count;
    line.text[line.length] = 0;
}

void Append(LineText& line, const char* text) { Append(line, text, std::strlen(text)); }

void AppendNumber(LineText& line, ULONG number) {
    // The largest 64-bit number has 20 digits, so 24 bytes hold it with its NUL. Count64 keeps the
    // upper half of a ULONG, which a plain word value would lose.
    char digits[24];
    FormatString(digits, "%lu", {Count64(number)});
    Append(line, digits);
}

// The bytes with every control character (and DEL) as \xHH, and with '"' as
// \" when `quoted`; cut after ShownBytes bytes.
void AppendEscaped(LineText& line, const char* bytes, std::size_t count, bool quoted) {
    static constexpr char Hex[] = "0123456789abcdef";
    // Remembered before `count` is lowered, since the dots are added last. The limit counts source
    // bytes, not escaped ones: of 300 bytes, 255 are shown, then the closing quote, then the dots.
    const bool cut = count > ShownBytes;
    if (cut) count = ShownBytes;
    if (quoted) Append(line, "\"");
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative, pass the
        // test below 0x20 and index Hex out of range. As it is, they are copied unchanged.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) {
            // 0x1F gives the digits Hex[1] and Hex[15], "1f". The array has no NUL, hence the
            // explicit size.
            const char escaped[4] = {'\\', 'x', Hex[c >> 4], Hex[c & 15]};
            Append(line, escaped, sizeof escaped);
        } else if (quoted && c == '"') {
            Append(line, "\\\"");
        } else {
            Append(line, bytes + i, 1);
        }
    }
    if (quoted) Append(line, "\"");
    if (cut) Append(line, "...");
}

// Positions count from 1: with two arguments, position 2 is argv[1] and position 3 gives null.
// Position 0 must be turned away too, as position - 1 would wrap round.
const RXSTRING* ArgumentAt(const Invocation& call, ULONG position) {
    return position >= 1 && position <= call.argc ? &call.argv[position - 1] : nullptr;
}

// Builds, for example: SysTempFileName: argument 2 "ab" is not one character. A present but empty
// argument shows as a pair of quotes.
ULONG RefuseArgument(const Invocation& call, ULONG position, const char* reason, bool showText) {
    LineText line;
    Append(line, call.function);
    Append(line, ": argument ");
    AppendNumber(line, position);
    Append(line, " ");
    const RXSTRING* argument = ArgumentAt(call, position);
    if (showText && argument != nullptr && Present(*argument)) {
        AppendEscaped(line, argument->strptr, argument->strlength, true);
        Append(line, " ");
    }
    Append(line, reason);
    Host.DosTrace(line.text, NO_ERROR);
    return INVALID_ROUTINE;
}

// Going by length, this shows a name past a NUL inside it, with the NUL as \x00.
void TraceNamed(const char* function, const char* name, std::size_t length, APIRET code) {
    if (code == NO_ERROR) return;
    LineText line;
    Append(line, function);
    Append(line, ": ");
    AppendEscaped(line, name, length, false);
    Host.DosTrace(line.text, code);
}

}  // namespace

ULONG Refuse(const Invocation& call, ULONG position, const char* reason) {
    return RefuseArgument(call, position, reason, true);
}

ULONG RefuseValue(const Invocation& call, ULONG position, const char* reason) {
    return RefuseArgument(call, position, reason, false);
}

ULONG RefuseMissing(const Invocation& call, ULONG position) {
    const RXSTRING* argument = ArgumentAt(call, position);
    // The null test comes first, as Omitted reads the argument. One beyond the count is reported
    // as omitted.
    const bool omitted = argument == nullptr || Omitted(*argument);
    return RefuseArgument(call, position, omitted ? "is omitted" : "is empty", false);
}

ULONG RefuseCount(const Invocation& call, const char* accepted) {
    LineText line;
    Append(line, call.function);
    Append(line, ": ");
    AppendNumber(line, call.argc);
    Append(line, call.argc == 1 ? " argument given, it takes " : " arguments given, it takes ");
    Append(line, accepted);
    Host.DosTrace(line.text, NO_ERROR);
    return INVALID_ROUTINE;
}

ULONG RefuseCall(const Invocation& call, const char* reason) {
    LineText line;
    Append(line, call.function);
    Append(line, ": ");
    Append(line, reason);
    Host.DosTrace(line.text, NO_ERROR);
    return INVALID_ROUTINE;
}

// Goes in the order of the list, so the first hit need not be the lowest position. 0 can mean
// "none" because positions start at 1.
ULONG WithoutText(const Invocation& call, std::initializer_list<ULONG> positions) {
    for (const ULONG position : positions) {
        const RXSTRING* argument = ArgumentAt(call, position);
        if (argument == nullptr || !NonEmpty(*argument)) return position;
    }
    return 0;
}

// Unlike in WithoutText, an argument beyond the count passes here.
ULONG WithNul(const Invocation& call, std::initializer_list<ULONG> positions) {
    for (const ULONG position : positions) {
        const RXSTRING* argument = ArgumentAt(call, position);
        if (argument != nullptr && !NameIsWhole(*argument)) return position;
    }
    return 0;
}

namespace {

// A stem or variable name prepared by `prepare`, or the call refused with
// why: missing, holding a NUL, or `tooLong`.
ULONG PrepareName(const Invocation& call, ULONG position, StemName& name, char* area, std::size_t size,
                  bool (*prepare)(StemName&, char*, std::size_t, const RXSTRING&), const char* tooLong) {
    const RXSTRING* argument = ArgumentAt(call, position);
    // `prepare` tells only success or failure, so the reason is worked out afterwards by
    // elimination: missing, then a NUL, and what remains is the length.
    if (argument != nullptr && prepare(name, area, size, *argument)) return VALID_ROUTINE;
    if (argument == nullptr || Omitted(*argument)) return RefuseMissing(call, position);
    return Refuse(call, position, NameIsWhole(*argument) ? tooLong : HoldsNul);
}

}  // namespace

ULONG PrepareStem(const Invocation& call, ULONG position, StemName& stem, char* area, std::size_t size) {
    return PrepareName(call, position, stem, area, size, PrepareStemName, StemTooLong);
}

ULONG PrepareVariable(const Invocation& call, ULONG position, StemName& name, char* area, std::size_t size) {
    return PrepareName(call, position, name, area, size, PrepareVariableName, VariableTooLong);
}

ULONG WholeArgument(const Invocation& call, ULONG position, std::int32_t& value) {
    // Indexes without a check against argc, so the entry must have checked its count first.
    const RXSTRING& a = call.argv[position - 1];
    if (!NonEmpty(a)) return RefuseMissing(call, position);
    if (!ParseWholeNumber(a.strptr, &value)) return Refuse(call, position, NotWholeNumber);
    // `value` already holds the negative number when the call is refused, so callers must go by
    // the return code.
    if (value < 0) return Refuse(call, position, IsNegative);
    return VALID_ROUTINE;
}

void TraceFailure(const char* function, const char* name, APIRET code) {
    TraceNamed(function, name, std::strlen(name), code);
}

void TraceFailure(const char* function, const RXSTRING& name, APIRET code) {
    // An omitted name is traced as an empty text of length 0, whatever its strlength says.
    TraceNamed(function, ArgText(name), Present(name) ? name.strlength : 0, code);
}

void SetTracedCode(RXSTRING* result, const char* function, const RXSTRING& name, APIRET code) {
    SetCodeResult(result, code);
    TraceFailure(function, name, code);
}

// Writes its line on every call, whereas TraceFailure stays silent for NO_ERROR.
void TraceOutcome(const char* function, const char* name, const char* what) {
    LineText line;
    Append(line, function);
    Append(line, ": ");
    AppendEscaped(line, name, std::strlen(name), false);
    Append(line, ": ");
    Append(line, what);
    Host.DosTrace(line.text, NO_ERROR);
}
