// SPDX-License-Identifier: MIT
// SysSetIcon, SysCreateObject, SysSetObjectData, SysDestroyObject: icons and
// objects of the desktop shell.
#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"
#include "host/desktop_records.h"

namespace {

// "1" or "0" alone, without a NUL after it.
void SetStatusAlone(RXSTRING* result, bool done) {
    result->strptr[0] = done ? '1' : '0';
    result->strlength = 1;
}

// A setup string as the shell receives it: its bytes and their count.
struct Setup {
    const char* text;
    std::size_t length;
};
Setup SetupOf(const RXSTRING& a) {
    if (!NonEmpty(a)) return {"", 0};
    return {a.strptr, a.strlength};
}

}  // namespace

ULONG SYSSETICON(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysSetIcon", argc, argv};
    if (argc != 2) return RefuseCount(call, "2");
    if (const ULONG n = WithoutText(call, {1, 2})) return RefuseMissing(call, n);
    if (const ULONG n = WithNul(call, {1, 2})) return Refuse(call, n, HoldsNul);
    ICONINFO icon{};
    icon.cb = sizeof icon;
    icon.fFormat = ICON_FILE;
    icon.pszFileName = argv[1].strptr;
    const AnchorBlock anchor = AcquireAnchorBlock();
    const bool set = Host.WinSetFileIcon(argv[0].strptr, &icon);
    SetTextResult(result, "%d", {std::int32_t{set ? 1 : 0}});
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}

ULONG SYSCREATEOBJECT(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysCreateObject", argc, argv};
    if (argc < 3 || argc > 5) return RefuseCount(call, "3 to 5");
    if (const ULONG n = WithoutText(call, {1, 2, 3})) return RefuseMissing(call, n);
    // Only the first letter of the flag counts; one that arrives without a
    // string is the default.
    std::uint32_t flag = CO_FAILIFEXISTS;
    if (argc == 5 && Present(argv[4])) {
        if (Empty(argv[4])) return RefuseMissing(call, 5);
        switch (UpperTable[static_cast<unsigned char>(argv[4].strptr[0])]) {
            case 'F': flag = CO_FAILIFEXISTS; break;
            case 'R': flag = CO_REPLACEIFEXISTS; break;
            case 'U': flag = CO_UPDATEIFEXISTS; break;
            default: return Refuse(call, 5, "does not begin with F, R or U");
        }
    }
    if (const ULONG n = WithNul(call, {1, 2, 3})) return Refuse(call, n, HoldsNul);
    const Setup setup = argc >= 4 ? SetupOf(argv[3]) : Setup{"", 0};

    const AnchorBlock anchor = AcquireAnchorBlock();
    // The shell takes the setup string before the location.
    const HOBJECT object =
        Host.WinCreateObject(argv[0].strptr, argv[1].strptr, setup.text, setup.length, argv[2].strptr, flag);
    SetStatusAlone(result, object != 0);
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}

ULONG SYSSETOBJECTDATA(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysSetObjectData", argc, argv};
    if (argc != 2) return RefuseCount(call, "2");
    if (!NonEmpty(argv[0])) return RefuseMissing(call, 1);
    if (!NameIsWhole(argv[0])) return Refuse(call, 1, HoldsNul);
    const Setup setup = SetupOf(argv[1]);
    const AnchorBlock anchor = AcquireAnchorBlock();
    bool set = false;
    if (const HOBJECT object = Host.WinQueryObject(argv[0].strptr); object != 0)
        set = Host.WinSetObjectData(object, setup.text, setup.length);
    SetStatusAlone(result, set);
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}

ULONG SYSDESTROYOBJECT(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysDestroyObject", argc, argv};
    if (argc != 1) return RefuseCount(call, "1");
    if (!NameIsWhole(argv[0])) return Refuse(call, 1, HoldsNul);
    const AnchorBlock anchor = AcquireAnchorBlock();
    // The handle WinQueryObject gives, 0 included, goes to WinDestroyObject.
    const HOBJECT object = Host.WinQueryObject(ArgText(argv[0]));
    SetStatusAlone(result, Host.WinDestroyObject(object));
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}
