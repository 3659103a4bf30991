// SPDX-License-Identifier: MIT
// SysGetMessage: a numbered text of a message file, with up to nine inserts.
#include <cstdint>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"
#include "host/system_records.h"

namespace {
// Longest answer in bytes; the returned length is clipped to this at the end, so a reported length
// above 500 never reads past the array.
constexpr std::uint32_t MessageBufferSize = 500;
constexpr ULONG MostArguments = 2 + MAX_MESSAGE_INSERTS;
static_assert(MostArguments == 11, "the refusal of a count says 1 to 11");
}  // namespace

// Checks the count, number, file name and inserts in that order, and returns at the first refusal,
// so the message file is not touched for a bad call.
ULONG SYSGETMESSAGE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysGetMessage", argc, argv};
    // Read before anything is written to the result: a text longer than this supplied size needs a
    // new buffer.
    const ULONG supplied = result->strlength;
    if (argc < 1 || argc > MostArguments) return RefuseCount(call, "1 to 11");
    std::int32_t number = 0;
    if (const ULONG refused = WholeArgument(call, 1, number)) return refused;
    const bool named = argc >= 2 && NonEmpty(argv[1]);
    if (named && !NameIsWhole(argv[1])) return Refuse(call, 2, HoldsNul);
    const char* file = named ? argv[1].strptr : DEFAULT_MESSAGE_FILE;

    // Inserts must be present; empty ones are inserted as empty texts.
    MessageInsert inserts[MAX_MESSAGE_INSERTS];
    // The guard stops the unsigned subtraction from wrapping when argc is 1; 11 arguments give 9
    // inserts.
    const std::uint32_t count = argc > 2 ? static_cast<std::uint32_t>(argc - 2) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const RXSTRING& insert = argv[2 + i];
        // Positions count from 1, so i = 0 is argument 3.
        if (Omitted(insert)) return RefuseMissing(call, 3 + i);
        inserts[i] = {insert.strptr, insert.strlength};
    }

    char message[MessageBufferSize];
    std::uint32_t length = 0;
    const APIRET rc =
        Host.DosGetMessage(inserts, count, message, sizeof message, static_cast<std::uint32_t>(number), file, &length);
    TraceFailure(call.function, file, rc);
    SetLongResult(result, supplied, message, length < sizeof message ? length : sizeof message);
    return VALID_ROUTINE;
}
