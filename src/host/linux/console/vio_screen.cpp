// SPDX-License-Identifier: MIT
// The screen and cursor of the controlling terminal, driven with the standard
// escape sequences; without a terminal nothing is written.
#include "host/linux/console/console.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>

#include "host/linux/base/clocks.h"
#include "host/linux/console/terminal.h"
#include "host/linux/console/key_decoder.h"

namespace linux_host {

namespace {

// The cursor shape, host state: a text-mode underline cursor, shown.
std::mutex shapeLock;
VIOCURSORINFO shape{14, 15, 1, CURSOR_VISIBLE};

constexpr char SaveCursor[] = "\0337";
constexpr char RestoreCursor[] = "\0338";
constexpr char DefaultColours[] = "\033[0m";

// How long the position report is waited for.
constexpr int PositionReportMilliseconds = 200;

// Reports still missing are remembered up to this many.
constexpr unsigned UnansweredReportLimit = 4;

void AppendNumber(std::string& out, unsigned value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// ESC [ row ; column H, 0-based in, 1-based on the terminal.
void AppendMove(std::string& out, unsigned row, unsigned column) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
}

bool Write(const Terminal& terminal, const std::string& text) {
    return WriteTerminal(terminal.fd(), text.data(), text.size());
}

// A whole positive number of at most five digits, up to 65535.
bool ScreenDimension(const char* text, std::uint16_t& value) {
    if (text == nullptr) return false;
    const std::size_t length = std::strlen(text);
    unsigned parsed = 0;
    const auto [end, error] = std::from_chars(text, text + length, parsed);
    if (error != std::errc() || end != text + length || length == 0 || text[0] == '+') return false;
    if (parsed == 0 || parsed > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(parsed);
    return true;
}

// A position report anywhere in `pending` from `from` on: its place, or
// std::string::npos with `from` moved past what holds none (a report begun at
// the end is looked at again when more comes).
std::size_t FindPositionReport(const std::string& pending, std::size_t& from, PositionReport& report) {
    for (std::size_t at = pending.find('\x1b', from); at != std::string::npos; at = pending.find('\x1b', at + 1)) {
        const std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(pending.data()) + at,
                                                 pending.size() - at);
        report = ParsePositionReport(rest);
        if (report.state == PositionReport::Found) return at;
        if (report.state == PositionReport::Partial) {
            from = at;
            return std::string::npos;
        }
    }
    from = pending.size();
    return std::string::npos;
}

}  // namespace

APIRET VioScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                   std::uint16_t lines, const std::uint8_t* cell, HVIO handle) {
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    if (cell == nullptr) return ERROR_VIO_INVALID_PARMS;
    Terminal terminal;
    if (!terminal) return ERROR_VIO_INVALID_HANDLE;
    std::uint16_t rows = 0xFFFF, columns = 0xFFFF;
    TerminalSize(terminal.fd(), rows, columns);
    if (bottom >= rows) bottom = rows - 1;
    if (right >= columns) right = columns - 1;
    if (top > bottom) return ERROR_VIO_ROW;
    if (left > right) return ERROR_VIO_COL;
    if (lines == 0) return NO_ERROR;
    const unsigned height = bottom - top + 1u, width = right - left + 1u;
    const bool wholeWidth = left == 0 && right == columns - 1;
    // The fill cell is shown as blanks in the terminal's default colours.
    std::string out;
    if (top == 0 && bottom == rows - 1 && wholeWidth && lines >= height) {
        out = DefaultColours;
        out += "\033[H\033[2J";
    } else if (lines >= height) {
        out = SaveCursor;
        out += DefaultColours;
        for (unsigned r = top; r <= bottom; ++r) {
            AppendMove(out, r, left);
            if (right == columns - 1) {
                out += "\033[K";
            } else {
                out += "\033[";
                AppendNumber(out, width);
                out += 'X';
            }
        }
        out += RestoreCursor;
    } else if (wholeWidth) {
        // Lines inserted at the top of a scrolling region push the rest down.
        out = SaveCursor;
        out += "\033[";
        AppendNumber(out, top + 1u);
        out += ';';
        AppendNumber(out, bottom + 1u);
        out += 'r';
        AppendMove(out, top, 0);
        out += DefaultColours;
        out += "\033[";
        AppendNumber(out, lines);
        out += "L\033[r";
        out += RestoreCursor;
    } else {
        return ERROR_VIO_INVALID_PARMS;  // a terminal scrolls whole rows only
    }
    return Write(terminal, out) ? NO_ERROR : ERROR_GEN_FAILURE;
}

APIRET VioSetCurPos(std::uint16_t row, std::uint16_t column, HVIO handle) {
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    Terminal terminal;
    if (!terminal) return ERROR_VIO_INVALID_HANDLE;
    std::uint16_t rows, columns;
    if (TerminalSize(terminal.fd(), rows, columns)) {
        if (row >= rows) return ERROR_VIO_ROW;
        if (column >= columns) return ERROR_VIO_COL;
    }
    std::string out;
    AppendMove(out, row, column);
    return Write(terminal, out) ? NO_ERROR : ERROR_GEN_FAILURE;
}

APIRET VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVIO handle) {
    if (row == nullptr || column == nullptr) return ERROR_VIO_INVALID_PARMS;
    *row = 0;
    *column = 0;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    TerminalInput& input = PendingInput();
    std::lock_guard hold(input.lock);
    DropKeysAfterHalt(input);
    Terminal terminal;
    if (!terminal) return ERROR_VIO_INVALID_HANDLE;
    // Raw, so that the report is neither echoed nor held back as a line.
    RawMode raw(terminal.fd());
    if (!raw.active) return ERROR_GEN_FAILURE;
    if (!WriteTerminal(terminal.fd(), "\x1b[6n", 4)) return ERROR_GEN_FAILURE;
    // The first reports to come answer earlier calls that gave up on them;
    // what comes before ours is kept, keys typed ahead.
    const std::int64_t deadline = MonotonicMilliseconds() + PositionReportMilliseconds;
    std::size_t from = 0;
    for (;;) {
        PositionReport report;
        const std::size_t at = FindPositionReport(input.pending, from, report);
        if (at != std::string::npos) {
            input.pending.erase(at, report.length);
            from = at;
            if (input.unansweredReports > 0) {
                input.unansweredReports -= 1;
                continue;
            }
            *row = report.row;
            *column = report.column;
            return NO_ERROR;
        }
        // The rest of what has begun (this report, a key) is read at once
        // when the terminal has it, a halt or not.
        if (EndsBegun(input)) {
            const ReadResult read = ReadInput(terminal.fd(), input);
            if (read == ReadResult::Bytes) continue;
            if (read == ReadResult::HungUp) break;
        }
        const std::int64_t left = deadline - MonotonicMilliseconds();
        if (left <= 0 || WaitForInput(terminal.fd(), static_cast<int>(left)) != WaitResult::Ready) break;
        const ReadResult read = ReadInput(terminal.fd(), input);
        if (read == ReadResult::HungUp) break;
        if (read == ReadResult::Nothing && input.pending.size() >= PendingInputLimit) break;
    }
    // Given up on: a report begun is set aside, no part of it a key. Its rest
    // and a report still to come are taken out when they come.
    if (from < input.pending.size()) {
        const std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(input.pending.data()) + from,
                                                 input.pending.size() - from);
        if (ParsePositionReport(rest).state == PositionReport::Partial) SetAsideBegunReport(input, from);
    }
    if (input.unansweredReports < UnansweredReportLimit) input.unansweredReports += 1;
    return ERROR_SEM_TIMEOUT;
}

APIRET VioGetCurType(VIOCURSORINFO* info, HVIO handle) {
    if (info == nullptr) return ERROR_VIO_INVALID_PARMS;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    std::lock_guard hold(shapeLock);
    *info = shape;
    return NO_ERROR;
}

APIRET VioSetCurType(const VIOCURSORINFO* info, HVIO handle) {
    if (info == nullptr) return ERROR_VIO_INVALID_PARMS;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    {
        std::lock_guard hold(shapeLock);
        shape = *info;
    }
    Terminal terminal;
    if (!terminal) return ERROR_VIO_INVALID_HANDLE;
    const bool hide = info->attr == CURSOR_HIDDEN;
    const char* sequence = hide ? "\x1b[?25l" : "\x1b[?25h";
    if (!WriteTerminal(terminal.fd(), sequence, std::strlen(sequence))) return ERROR_GEN_FAILURE;
    NoteCursorHidden(hide);
    return NO_ERROR;
}

APIRET VioGetMode(VIOMODEINFO* info, HVIO handle) {
    if (info == nullptr) return ERROR_VIO_INVALID_PARMS;
    // The record must reach at least to the row count.
    if (info->cb < offsetof(VIOMODEINFO, hres)) return ERROR_VIO_INVALID_LENGTH;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    VIOMODEINFO mode{};
    mode.fbType = VGMT_OTHER;
    mode.color = COLORS_16;
    bool sized = false;
    {
        Terminal terminal;
        if (terminal) sized = TerminalSize(terminal.fd(), mode.row, mode.col);
    }
    // Without a terminal (or a size): LINES and COLUMNS, else a text screen's 25 by 80.
    if (!sized &&
        !(ScreenDimension(std::getenv("LINES"), mode.row) && ScreenDimension(std::getenv("COLUMNS"), mode.col))) {
        mode.row = 25;
        mode.col = 80;
    }
    const std::size_t length = info->cb < sizeof mode ? info->cb : sizeof mode;
    mode.cb = info->cb;
    std::memcpy(info, &mode, length);
    return NO_ERROR;
}

APIRET VioWrtTTY(const char* text, std::uint16_t length, HVIO handle) {
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    if (text == nullptr && length > 0) return ERROR_VIO_INVALID_PARMS;
    Terminal terminal;
    if (!terminal) return ERROR_VIO_INVALID_HANDLE;
    // A teletype: characters and the bytes above 0x7F as they are, CR, LF,
    // BS, TAB and BEL for what they do; no other control byte, so that nothing
    // written can be a command to the terminal.
    char out[256];
    std::size_t used = 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool shown = (b >= 0x20 && b != 0x7F) || b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == '\a';
        if (shown) out[used++] = static_cast<char>(b);
        if (used == sizeof out || (i + 1 == length && used > 0)) {
            if (!WriteTerminal(terminal.fd(), out, used)) return ERROR_GEN_FAILURE;
            used = 0;
        }
    }
    return NO_ERROR;
}

}  // namespace linux_host
