// SPDX-License-Identifier: MIT
// SysGetKey: one keystroke; an extended key takes two calls, its prefix byte
// (0x00 or 0xE0) and then, at once, its scan code.
#include "console/console_ops.h"
#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"

ULONG SYSGETKEY(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysGetKey", argc, argv};
    bool echo = true;
    if (argc > 1) return RefuseCount(call, "0 or 1");
    // An argument without a string counts as the default.
    if (argc == 1 && Present(argv[0])) {
        if (CompareNoCase(argv[0].strptr, "NOECHO") == 0) echo = false;
        else if (CompareNoCase(argv[0].strptr, "ECHO") != 0) return Refuse(call, 1, "is not ECHO or NOECHO");
    }
    std::uint8_t character;
    if (PendingKey.flag.exchange(0) != 0) {
        character = PendingKey.character;
    } else if (!ReadKeystroke(character, PendingKey)) {
        result->strlength = 0;
        return VALID_ROUTINE;
    }
    if (echo) EchoCharacter(character);
    SetTextResult(result, "%c", {static_cast<char>(character)});
    result->strlength = 1;
    return VALID_ROUTINE;
}
