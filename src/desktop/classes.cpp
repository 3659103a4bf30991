// SPDX-License-Identifier: MIT
// SysRegisterObjectClass, SysDeregisterObjectClass, SysQueryClassList: the
// object classes of the desktop shell.
#include <cstring>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/stem.h"
#include "host/desktop_records.h"

namespace {

constexpr std::size_t StemAreaSize = 252;
constexpr std::size_t EntrySize = 500;

// "class module" in the entry buffer; the shell lists no longer entries, and
// one that would not fit is cut rather than overflow.
void FormatClassEntry(char (&entry)[EntrySize], const OBJCLASS& c) {
    const char* name = c.pszClassName != nullptr ? c.pszClassName : "";
    const char* module = c.pszModName != nullptr ? c.pszModName : "";
    if (std::strlen(name) + 1 + std::strlen(module) < EntrySize) {
        FormatString(entry, "%s %s", {name, module});
        return;
    }
    std::size_t at = std::min(std::strlen(name), EntrySize - 1);
    std::memcpy(entry, name, at);
    if (at < EntrySize - 1) entry[at++] = ' ';
    const std::size_t rest = std::min(std::strlen(module), EntrySize - 1 - at);
    std::memcpy(entry + at, module, rest);
    entry[at + rest] = 0;
}

void SetBoolResult(RXSTRING* result, bool value) { SetTextResult(result, "%d", {std::int32_t{value ? 1 : 0}}); }

}  // namespace

ULONG SYSREGISTEROBJECTCLASS(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysRegisterObjectClass", argc, argv};
    if (argc != 2) return RefuseCount(call, "2");
    if (const ULONG n = WithoutText(call, {1, 2})) return RefuseMissing(call, n);
    if (const ULONG n = WithNul(call, {1, 2})) return Refuse(call, n, HoldsNul);
    const AnchorBlock anchor = AcquireAnchorBlock();
    SetBoolResult(result, Host.WinRegisterObjectClass(argv[0].strptr, argv[1].strptr));
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}

ULONG SYSDEREGISTEROBJECTCLASS(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysDeregisterObjectClass", argc, argv};
    if (argc != 1) return RefuseCount(call, "1");
    if (!NonEmpty(argv[0])) return RefuseMissing(call, 1);
    if (!NameIsWhole(argv[0])) return Refuse(call, 1, HoldsNul);
    const AnchorBlock anchor = AcquireAnchorBlock();
    SetBoolResult(result, Host.WinDeregisterObjectClass(argv[0].strptr));
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}

ULONG SYSQUERYCLASSLIST(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysQueryClassList", argc, argv};
    if (argc != 1) return RefuseCount(call, "1");
    if (!NonEmpty(argv[0])) return RefuseMissing(call, 1);
    char stemArea[StemAreaSize];
    StemName stem{};
    if (const ULONG refused = PrepareStem(call, 1, stem, stemArea, sizeof stemArea)) return refused;

    const AnchorBlock anchor = AcquireAnchorBlock();
    std::uint32_t size = 0;
    if (!Host.WinEnumObjectClasses(nullptr, &size)) {
        SetCharResult(result, '0');
        ReleaseAnchorBlock(anchor);
        return VALID_ROUTINE;
    }
    void* buffer = nullptr;
    if (Host.DosAllocMem(&buffer, size, PAG_COMMIT | PAG_WRITE) != NO_ERROR || buffer == nullptr) {
        ReleaseAnchorBlock(anchor);
        SetCharResult(result, '0');
        return VALID_ROUTINE;
    }
    if (!Host.WinEnumObjectClasses(static_cast<OBJCLASS*>(buffer), &size)) {
        Host.DosFreeMem(buffer);
        ReleaseAnchorBlock(anchor);
        SetCharResult(result, '0');
        return VALID_ROUTINE;
    }

    // Each class as it comes in the host's chain; a refused stem name ends
    // the call with 40 once the buffer and the anchor block are given back.
    char entry[EntrySize];
    for (const OBJCLASS* c = static_cast<const OBJCLASS*>(buffer); c != nullptr; c = c->pNext) {
        FormatClassEntry(entry, *c);
        if (!AssignStemElement(stem, entry, std::strlen(entry))) {
            Host.DosFreeMem(buffer);
            ReleaseAnchorBlock(anchor);
            return Refuse(call, 1, NameRefused);
        }
    }
    AssignStemCount(stem);  // its answer is not examined
    Host.DosFreeMem(buffer);
    SetTextResult(result, "%d", {stem.count});
    ReleaseAnchorBlock(anchor);
    return VALID_ROUTINE;
}
