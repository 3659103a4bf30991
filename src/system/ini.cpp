// SPDX-License-Identifier: MIT
// SysIni: query, write, delete and list the data of profile files.
#include <cstring>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/stem.h"
#include "frame/text.h"
#include "host/profile_records.h"

namespace {

constexpr std::uint32_t QueryBufferSize = 0xFFFF;
constexpr std::size_t StemAreaSize = 512;

// A reserved text ("ALL:", "DELETE:"), compared whole and without regard to
// case. The length counts too, so a value holding a NUL after those letters is
// an ordinary value.
bool IsReserved(const RXSTRING& a, const char* word) {
    return Present(a) && a.strlength == std::strlen(word) && CompareNoCase(a.strptr, word) == 0;
}

void SetErrorResult(RXSTRING* result) { SetTextResult(result, "%s", {"ERROR:"}); }

const RXSTRING NoArgument{0, nullptr};

// What a call asks, as its arguments say it.
struct IniCall {
    const char* selector;  // the profile: USER, SYSTEM, BOTH or a file name
    const RXSTRING* app;
    const RXSTRING* key;
    const RXSTRING* value;
    bool listApps;  // SysIni(file, 'ALL:', stem)
    bool listKeys;  // SysIni(file, app, 'ALL:', stem)
    bool listing;
    bool query;  // a listing or a value, else a write or a deletion
    StemName stem;
    char stemArea[StemAreaSize];
};

// Reads the arguments: VALID_ROUTINE (0), or the call refused before any host
// call.
ULONG ReadCall(const Invocation& invocation, IniCall& call) {
    const ULONG argc = invocation.argc;
    const RXSTRING* argv = invocation.argv;
    if (argc < 2 || argc > 4) return RefuseCount(invocation, "2 to 4");
    if (!NonEmpty(argv[1])) return RefuseMissing(invocation, 2);
    const RXSTRING& file = argv[0];
    call.selector = NonEmpty(file) ? ArgText(file) : "USER";
    call.app = &argv[1];
    call.key = argc >= 3 ? &argv[2] : &NoArgument;
    call.value = argc == 4 ? &argv[3] : &NoArgument;
    call.listApps = IsReserved(*call.app, "ALL:");
    call.listKeys = !call.listApps && IsReserved(*call.key, "ALL:");
    if (call.listApps && argc != 3) return RefuseCall(invocation, "the list of applications (ALL:) takes 3 arguments");
    if (call.listKeys && argc != 4) return RefuseCall(invocation, "the list of keys (ALL:) takes 4 arguments");
    call.listing = call.listApps || call.listKeys;
    // Names passed to the profile service must be whole (no NUL inside).
    if (const ULONG n = call.listApps ? WithNul(invocation, {1, 2}) : WithNul(invocation, {1, 2, 3}))
        return Refuse(invocation, n, HoldsNul);
    call.stem = StemName{};
    if (call.listing) {
        const ULONG stem = call.listApps ? 3 : 4;
        if (!NonEmpty(argv[stem - 1])) return RefuseMissing(invocation, stem);
        if (const ULONG refused = PrepareStem(invocation, stem, call.stem, call.stemArea, sizeof call.stemArea))
            return refused;
    }
    call.query = call.listing || (argc == 3 && !IsReserved(*call.key, "DELETE:"));
    return VALID_ROUTINE;
}

// The handle of the profile the selector names: the predefined ones by
// keyword or by the file names PrfQueryProfile reports, any other file opened.
// False when that file cannot be opened.
bool SelectProfile(HAB anchor, const char* selector, HINI& handle) {
    if (CompareNoCase(selector, "BOTH") == 0) {
        handle = HINI_PROFILE;
        return true;
    }
    if (CompareNoCase(selector, "USER") == 0) {
        handle = HINI_USERPROFILE;
        return true;
    }
    if (CompareNoCase(selector, "SYSTEM") == 0) {
        handle = HINI_SYSTEMPROFILE;
        return true;
    }
    char userName[256];
    char systemName[256];
    PRFPROFILE names{256, userName, 256, systemName};
    if (Host.PrfQueryProfile(anchor, &names)) {
        if (CompareNoCase(selector, userName) == 0) {
            handle = HINI_USERPROFILE;
            return true;
        }
        if (CompareNoCase(selector, systemName) == 0) {
            handle = HINI_SYSTEMPROFILE;
            return true;
        }
    }
    handle = Host.PrfOpenProfile(anchor, selector);
    return handle != 0;
}

// A listing (of the applications, or of an application's keys) or a value.
bool QueryProfile(HINI profile, const IniCall& call, void* buffer, std::uint32_t* size) {
    const char* app = call.listApps ? nullptr : ArgText(*call.app);
    const char* key = call.listing ? nullptr : ArgText(*call.key);
    return Host.PrfQueryProfileData(profile, app, key, buffer, size);
}

// A deletion of the application (key omitted, empty or DELETE:), of a key
// (value omitted, empty or DELETE:), or the write of a value.
bool WriteProfile(HINI profile, const IniCall& call) {
    const char* app = ArgText(*call.app);
    if (IsReserved(*call.key, "DELETE:") || !NonEmpty(*call.key))
        return Host.PrfWriteProfileData(profile, app, nullptr, nullptr, 0);
    if (IsReserved(*call.value, "DELETE:") || !NonEmpty(*call.value))
        return Host.PrfWriteProfileData(profile, app, ArgText(*call.key), nullptr, 0);
    return Host.PrfWriteProfileData(profile, app, ArgText(*call.key), call.value->strptr,
                                    static_cast<std::uint32_t>(call.value->strlength));
}

void CloseProfile(HINI profile, const AnchorBlock& anchor) {
    Host.PrfCloseProfile(profile);
    ReleaseAnchorBlock(anchor);
}

// Assigns the names of a list (each NUL-terminated, the list ended by an
// empty one; a trailing line feed dropped) to the stem straight from the list,
// so a name of any length arrives whole; then the count. A null list assigns
// the count alone. False when the pool refused a name.
bool AssignNames(StemName& stem, const char* list, std::uint32_t size) {
    std::size_t at = 0;
    while (list != nullptr && at < size && list[at] != 0) {
        const void* end = std::memchr(list + at, 0, size - at);
        if (end == nullptr) break;  // an unterminated name: the list ends here
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - (list + at));
        std::size_t assigned = length;
        if (list[at + assigned - 1] == '\n') assigned -= 1;
        if (!AssignStemElement(stem, list + at, assigned)) return false;
        at += length + 1;
    }
    return AssignStemCount(stem);
}

}  // namespace

ULONG SYSINI(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation invocation{"SysIni", argc, argv};
    const ULONG supplied = result->strlength;
    result->strlength = 0;

    IniCall call;
    if (const ULONG refused = ReadCall(invocation, call)) return refused;

    const AnchorBlock anchor = AcquireAnchorBlock();
    HINI profile;
    if (!SelectProfile(anchor.handle, call.selector, profile)) {
        SetErrorResult(result);
        TraceOutcome(invocation.function, call.selector, "ERROR: the profile cannot be opened");
        ReleaseAnchorBlock(anchor);
        return VALID_ROUTINE;
    }

    if (!call.query) {
        if (!WriteProfile(profile, call)) {
            SetErrorResult(result);
            TraceOutcome(invocation.function, call.selector, "ERROR: the write or deletion was refused");
        }
        CloseProfile(profile, anchor);
        return VALID_ROUTINE;
    }

    void* buffer = nullptr;
    if (Host.DosAllocMem(&buffer, QueryBufferSize, PAG_COMMIT | PAG_WRITE) != NO_ERROR || buffer == nullptr) {
        CloseProfile(profile, anchor);
        SetCharResult(result, '2');
        return VALID_ROUTINE;
    }
    std::uint32_t size = QueryBufferSize;
    const bool found = QueryProfile(profile, call, buffer, &size);
    if (!found) {
        SetErrorResult(result);
        TraceOutcome(invocation.function, call.selector, "ERROR: no such application or key");
    } else if (!call.listing) {
        // A value: its bytes as stored; "2" when no larger result buffer.
        SetLongResult(result, supplied, buffer, size);
        Host.DosFreeMem(buffer);
        buffer = nullptr;
    }
    CloseProfile(profile, anchor);

    // A listing goes into the stem once the profile is closed; a failed one
    // still sets the count.
    const bool assigned =
        !call.listing || AssignNames(call.stem, found ? static_cast<const char*>(buffer) : nullptr, size);
    if (buffer != nullptr) Host.DosFreeMem(buffer);
    if (!assigned) return Refuse(invocation, call.listApps ? 3 : 4, NameRefused);
    return VALID_ROUTINE;
}
