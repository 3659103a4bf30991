// SPDX-License-Identifier: MIT
// The screen functions: SysCls, SysCurPos, SysCurState, SysTextScreenRead and
// SysTextScreenSize.
#include "console/console_ops.h"
#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"
#include "host/console_records.h"

namespace {

// The read buffer of SysTextScreenRead, and the default number of cells.
constexpr std::uint32_t ScreenReadSize = 8000;

// A row or column for the host's 16-bit interface: a larger one is the largest,
// past every screen, rather than wrapped round to a row that exists.
std::uint16_t Coordinate(std::int32_t value) { return value > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(value); }

}  // namespace

ULONG SYSCLS(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 0) return RefuseCount({"SysCls", argc, argv}, "none");
    constexpr std::uint8_t fill[2] = {' ', 0x07};
    ClearScreen(fill);
    SetCharResult(result, '0');
    return VALID_ROUTINE;
}

ULONG SYSCURPOS(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysCurPos", argc, argv};
    if (argc != 0 && argc != 2) return RefuseCount(call, "0 or 2");
    // The new place is tested before the console is asked anything, so an
    // invalid call makes no host call.
    std::int32_t newRow = 0, newColumn = 0;
    if (argc == 2) {
        if (const ULONG refused = WholeArgument(call, 1, newRow)) return refused;
        if (const ULONG refused = WholeArgument(call, 2, newColumn)) return refused;
    }
    std::uint16_t row, column;
    GetCursorPosition(row, column);
    SetTextResult(result, "%d %d", {std::uint32_t{row}, std::uint32_t{column}});
    if (argc == 2) SetCursorPosition(Coordinate(newRow), Coordinate(newColumn));
    return VALID_ROUTINE;
}

ULONG SYSCURSTATE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysCurState", argc, argv};
    if (argc != 1) return RefuseCount(call, "1");
    if (Omitted(argv[0])) return RefuseMissing(call, 1);
    std::uint16_t attr;
    if (CompareNoCase(argv[0].strptr, "ON") == 0) attr = CURSOR_VISIBLE;
    else if (CompareNoCase(argv[0].strptr, "OFF") == 0) attr = CURSOR_HIDDEN;
    else return Refuse(call, 1, "is not ON or OFF");
    SetCursorAttribute(attr);
    SetCharResult(result, '0');
    return VALID_ROUTINE;
}

ULONG SYSTEXTSCREENREAD(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const ULONG supplied = result->strlength;
    std::int32_t row, column, length = ScreenReadSize;
    const Invocation call{"SysTextScreenRead", argc, argv};
    if (argc != 2 && argc != 3) return RefuseCount(call, "2 or 3");
    if (const ULONG refused = WholeArgument(call, 1, row)) return refused;
    if (const ULONG refused = WholeArgument(call, 2, column)) return refused;
    if (argc == 3) {
        if (const ULONG refused = WholeArgument(call, 3, length)) return refused;
    }
    // At most the cells the buffer could hold; a place beyond the host's
    // 16-bit range is past the screen and gives nothing.
    const auto count =
        static_cast<std::uint16_t>(length < static_cast<std::int32_t>(ScreenReadSize) ? length : ScreenReadSize);
    char buffer[ScreenReadSize];
    std::uint16_t delivered = 0;
    if (row <= 0xFFFF && column <= 0xFFFF && count > 0)
        delivered = ReadScreenText(buffer, sizeof buffer, count, static_cast<std::uint16_t>(row),
                                   static_cast<std::uint16_t>(column));
    if (delivered > sizeof buffer) delivered = sizeof buffer;
    SetLongResult(result, supplied, buffer, delivered);
    return VALID_ROUTINE;
}

ULONG SYSTEXTSCREENSIZE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 0) return RefuseCount({"SysTextScreenSize", argc, argv}, "none");
    std::uint16_t rows, columns;
    GetScreenSize(rows, columns);
    SetTextResult(result, "%d %d", {std::uint32_t{rows}, std::uint32_t{columns}});
    return VALID_ROUTINE;
}
