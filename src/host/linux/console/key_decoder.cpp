// SPDX-License-Identifier: MIT
#include "host/linux/console/key_decoder.h"

#include "host/console_records.h"

namespace linux_host {

namespace {

constexpr std::uint8_t Esc = 0x1B;

// A sequence longer than this without its final byte is not a key.
constexpr std::size_t LongestSequence = 32;

// Modifier bits as the xterm modifier parameter counts them (parameter - 1).
constexpr unsigned ShiftBit = 1, AltBit = 2, CtrlBit = 4;

enum Named : std::uint8_t {
    Home,
    Up,
    PageUp,
    Left,
    Right,
    End,
    Down,
    PageDown,
    Insert,
    Delete,  // the cursor block
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,  // function keys
    BackTab,
};

// The cursor block, 0xE0 and its scan code; with Ctrl 0xE0 and another; with
// Alt 0x00 and a third. Shift changes nothing, as on a PC.
struct BlockCodes {
    std::uint8_t plain, ctrl, alt;
};
constexpr BlockCodes CursorBlock[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

// Function keys, 0x00 and a scan code for each of plain, Shift, Ctrl and Alt.
struct FunctionCodes {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionCodes FunctionKeys[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

// Scan codes of the letter keys, A to Z.
constexpr std::uint8_t LetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool IsLetter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

std::uint16_t ShiftState(unsigned mods) {
    std::uint16_t s = 0;
    if (mods & ShiftBit) s |= KBDSTF_LEFTSHIFT;
    if (mods & AltBit) s |= KBDSTF_ALT;
    if (mods & CtrlBit) s |= KBDSTF_CONTROL;
    return s;
}

// The scan code a PC gives with a plain character, where the key is plain.
std::uint8_t PlainScan(std::uint8_t c) {
    if (IsLetter(c)) return LetterScan[(c | 0x20) - 'a'];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
    switch (c) {
        case '0': return 0x0B;
        case 0x08: return 0x0E;
        case 0x09: return 0x0F;
        case 0x0D: return 0x1C;
        case Esc: return 0x01;
        case ' ': return 0x39;
        default: return 0;
    }
}

constexpr DecodedKey NeedMore{false, 0, 0, false, 0, 0};

DecodedKey Plain(std::uint8_t byte, std::size_t consumed) {
    const std::uint8_t c = byte == 0x7F ? 0x08 : byte;  // both Backspace forms give 0x08
    return {true, c, PlainScan(c), false, 0, consumed};
}

// Not understood: the first byte as it came; the rest follows on its own.
DecodedKey Raw(std::span<const std::uint8_t> input) { return Plain(input[0], 1); }

DecodedKey Extended(Named key, unsigned mods, std::size_t consumed) {
    std::uint8_t character = 0x00, scan = 0;
    if (key <= Delete) {
        const BlockCodes& b = CursorBlock[key];
        if (mods & AltBit) scan = b.alt;
        else if (mods & CtrlBit) character = 0xE0, scan = b.ctrl;
        else character = 0xE0, scan = b.plain;
    } else if (key <= F12) {
        // Alt before Ctrl before Shift, the order a PC keyboard applies them in.
        const FunctionCodes& f = FunctionKeys[key - F1];
        scan = (mods & AltBit) ? f.alt : (mods & CtrlBit) ? f.ctrl : (mods & ShiftBit) ? f.shift : f.plain;
    } else {
        scan = 0x0F;  // Shift-Tab
    }
    return {true, character, scan, true, ShiftState(mods), consumed};
}

// Alt with a key of the main block: 0x00 and the scan code a PC gives for it.
DecodedKey AltCode(std::uint8_t scan, std::size_t consumed) { return {true, 0x00, scan, true, KBDSTF_ALT, consumed}; }

DecodedKey AltKey(std::uint8_t c, std::size_t consumed) {
    return AltCode(
        IsLetter(c) ? LetterScan[(c | 0x20) - 'a'] : static_cast<std::uint8_t>(c == '0' ? 0x81 : 0x78 + (c - '1')),
        consumed);
}

// The modifier parameter of xterm's forms, 1 to 8; -1 for anything else.
int Modifiers(int parameter) { return parameter >= 1 && parameter <= 8 ? parameter - 1 : -1; }

// The keys of ESC [ n ~ (VT220, Linux console, rxvt), with the modifier a
// number implies (rxvt and the Linux console send 25 to 34 for Shift-F3 to
// Shift-F10).
bool TildeKey(int n, Named& key, unsigned& mods) {
    switch (n) {
        case 1:
        case 7: key = Home; return true;
        case 2: key = Insert; return true;
        case 3: key = Delete; return true;
        case 4:
        case 8: key = End; return true;
        case 5: key = PageUp; return true;
        case 6: key = PageDown; return true;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: key = static_cast<Named>(F1 + (n - 11)); return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: key = static_cast<Named>(F6 + (n - 17)); return true;
        case 23: key = F11; return true;
        case 24: key = F12; return true;
        case 25:
        case 26:
            key = static_cast<Named>(F3 + (n - 25));
            mods |= ShiftBit;
            return true;
        case 28:
        case 29:
            key = static_cast<Named>(F5 + (n - 28));
            mods |= ShiftBit;
            return true;
        case 31:
        case 32:
        case 33:
        case 34:
            key = static_cast<Named>(F7 + (n - 31));
            mods |= ShiftBit;
            return true;
        default: return false;
    }
}

// Up to two numeric parameters separated by ';', each of 1 to 3 digits.
struct Parameters {
    int count = 0;
    int value[2] = {0, 0};
};
bool ReadParameters(std::span<const std::uint8_t> text, Parameters& p) {
    if (text.empty()) return true;
    std::size_t digits = 0;
    p.count = 1;
    for (std::uint8_t b : text) {
        if (IsDigit(b)) {
            if (++digits > 3) return false;
            p.value[p.count - 1] = p.value[p.count - 1] * 10 + (b - '0');
        } else if (b == ';' && digits > 0 && p.count < 2) {
            p.count += 1;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0;
}

// The cursor keys and Home and End by their final byte (xterm), and the
// function keys F1 to F4 (SS3 and xterm's modified CSI form).
bool LetterKey(std::uint8_t final, Named& key) {
    switch (final) {
        case 'A': key = Up; return true;
        case 'B': key = Down; return true;
        case 'C': key = Right; return true;
        case 'D': key = Left; return true;
        case 'H': key = Home; return true;
        case 'F': key = End; return true;
        case 'P': key = F1; return true;
        case 'Q': key = F2; return true;
        case 'R': key = F3; return true;
        case 'S': key = F4; return true;
        default: return false;
    }
}

// ESC [ ... : a control sequence.
DecodedKey ControlSequence(std::span<const std::uint8_t> input, bool waitRanOut) {
    const std::size_t n = input.size();
    if (n == 2) return waitRanOut ? Raw(input) : NeedMore;
    if (input[2] == '[') {  // the Linux console's F1 to F5
        if (n == 3) return waitRanOut ? Raw(input) : NeedMore;
        if (input[3] >= 'A' && input[3] <= 'E') return Extended(static_cast<Named>(F1 + (input[3] - 'A')), 0, 4);
        return Raw(input);
    }
    std::size_t i = 2;
    while (i < n && input[i] >= 0x30 && input[i] <= 0x3F) ++i;
    const std::size_t parametersEnd = i;
    // rxvt ends its Shift forms with '$', elsewhere an intermediate byte.
    if (!(i < n && input[i] == '$'))
        while (i < n && input[i] >= 0x20 && input[i] <= 0x2F) ++i;
    if (i == n) return waitRanOut || n > LongestSequence ? Raw(input) : NeedMore;
    const std::uint8_t final = input[i];
    if (final != '$' && (final < 0x40 || final > 0x7E)) return Raw(input);
    const std::size_t consumed = i + 1;
    if (parametersEnd != i) return Raw(input);  // intermediate bytes: no key has them

    Parameters p;
    if (!ReadParameters(input.subspan(2, parametersEnd - 2), p)) return Raw(input);
    Named key;
    unsigned mods = 0;
    if (LetterKey(final, key)) {
        // F1 to F4 come this way only with a modifier; unmodified they are SS3.
        if (p.count == 0 && key < F1) return Extended(key, 0, consumed);
        if (p.count == 2 && p.value[0] == 1 && Modifiers(p.value[1]) >= 0)
            return Extended(key, static_cast<unsigned>(Modifiers(p.value[1])), consumed);
        return Raw(input);
    }
    switch (final) {
        case 'Z':
            if (p.count == 0) return Extended(BackTab, ShiftBit, consumed);
            if (p.count == 2 && p.value[0] == 1 && Modifiers(p.value[1]) >= 0)
                return Extended(BackTab, static_cast<unsigned>(Modifiers(p.value[1])) | ShiftBit, consumed);
            return Raw(input);
        case 'a':
        case 'b':
        case 'c':
        case 'd': {  // rxvt's Shift with the cursor keys
            if (p.count != 0) return Raw(input);
            constexpr Named Keys[] = {Up, Down, Right, Left};
            return Extended(Keys[final - 'a'], ShiftBit, consumed);
        }
        case '~':
        case '$':
        case '^':
        case '@': {
            if (p.count == 0 || (p.count == 2 && final != '~')) return Raw(input);
            if (p.count == 2) {
                if (Modifiers(p.value[1]) < 0) return Raw(input);
                mods = static_cast<unsigned>(Modifiers(p.value[1]));
            }
            if (final == '$') mods |= ShiftBit;
            if (final == '^') mods |= CtrlBit;
            if (final == '@') mods |= CtrlBit | ShiftBit;
            if (!TildeKey(p.value[0], key, mods)) return Raw(input);
            return Extended(key, mods, consumed);
        }
        default: return Raw(input);
    }
}

// ESC O ... : a single shift 3 sequence (application cursor and keypad mode,
// F1 to F4), or Alt with O when nothing that belongs to one follows.
DecodedKey SingleShift(std::span<const std::uint8_t> input, bool waitRanOut) {
    const std::size_t n = input.size();
    if (n == 2) return waitRanOut ? AltKey('O', 2) : NeedMore;
    std::size_t i = 2;
    while (i < n && IsDigit(input[i])) ++i;
    if (i == 2 && (input[2] < 0x40 || input[2] > 0x7E)) return AltKey('O', 2);
    if (i == n) return waitRanOut || n > LongestSequence ? Raw(input) : NeedMore;
    const std::uint8_t final = input[i];
    const std::size_t consumed = i + 1;
    unsigned mods = 0;
    if (i > 2) {
        Parameters p;
        if (!ReadParameters(input.subspan(2, i - 2), p) || Modifiers(p.value[0]) < 0) return Raw(input);
        mods = static_cast<unsigned>(Modifiers(p.value[0]));
    }
    Named key;
    if (LetterKey(final, key)) return Extended(key, mods, consumed);
    if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl with the cursor keys
        constexpr Named Keys[] = {Up, Down, Right, Left};
        return Extended(Keys[final - 'a'], mods | CtrlBit, consumed);
    }
    if (i > 2) return Raw(input);
    // The keypad in application mode gives its characters.
    if (final == 'M') return Plain(0x0D, consumed);
    if (final >= 'p' && final <= 'y') return Plain(static_cast<std::uint8_t>('0' + (final - 'p')), consumed);
    switch (final) {
        case 'j': return Plain('*', consumed);
        case 'k': return Plain('+', consumed);
        case 'l': return Plain(',', consumed);
        case 'm': return Plain('-', consumed);
        case 'n': return Plain('.', consumed);
        case 'o': return Plain('/', consumed);
        case 'X': return Plain('=', consumed);
        default: return Raw(input);
    }
}

}  // namespace

DecodedKey DecodeKey(std::span<const std::uint8_t> input, bool waitRanOut) {
    if (input.empty()) return NeedMore;
    if (input[0] != Esc) return Plain(input[0], 1);
    if (input.size() == 1) return waitRanOut ? Plain(Esc, 1) : NeedMore;
    const std::uint8_t next = input[1];
    if (next == '[') return ControlSequence(input, waitRanOut);
    if (next == 'O') return SingleShift(input, waitRanOut);
    // Alt-Tab, Alt-Enter and Alt-Backspace (either form) as the ESC prefix
    // sends them. The Linux console sends ESC Tab for Shift-Tab too; it reads
    // as Alt-Tab, the key a terminal that sends Alt as a prefix means by it.
    if (next == '\t') return AltCode(0xA5, 2);
    if (next == '\r') return AltCode(0x1C, 2);
    if (next == 0x7F || next == 0x08) return AltCode(0x0E, 2);
    if (IsLetter(next) || IsDigit(next)) return AltKey(next, 2);
    return Raw(input);
}

PositionReport ParsePositionReport(std::span<const std::uint8_t> input) {
    constexpr PositionReport NoReport{PositionReport::None, 0, 0, 0};
    constexpr PositionReport Begun{PositionReport::Partial, 0, 0, 0};
    const std::size_t n = input.size();
    if (n == 0 || input[0] != Esc) return NoReport;
    if (n == 1) return Begun;
    if (input[1] != '[') return NoReport;
    unsigned value[2] = {0, 0};
    std::size_t i = 2;
    for (int field = 0; field < 2; ++field) {
        const std::size_t start = i;
        while (i < n && IsDigit(input[i]) && i - start < 5) value[field] = value[field] * 10 + (input[i++] - '0');
        if (i == n) return Begun;
        if (i == start) return NoReport;
        const std::uint8_t end = field == 0 ? ';' : 'R';
        if (input[i] != end) return NoReport;
        ++i;
    }
    auto zeroBased = [](unsigned v) { return static_cast<std::uint16_t>(v == 0 ? 0 : v > 65536 ? 65535 : v - 1); };
    return {PositionReport::Found, zeroBased(value[0]), zeroBased(value[1]), i};
}

}  // namespace linux_host
