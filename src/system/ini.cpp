// SysIni: query, write, delete and list the data of profile files.
#include <cstring>

#include "frame/contract.h"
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

}  // namespace

ULONG SYSINI(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const ULONG supplied = result->strlength;
    result->strlength = 0;

    // Count and application.
    if (argc < 2 || argc > 4 || !NonEmpty(argv[1])) return INVALID_ROUTINE;

    // Selector, key and value.
    const RXSTRING& file = argv[0];
    const RXSTRING& app = argv[1];
    const RXSTRING none{0, nullptr};
    const RXSTRING& key = argc >= 3 ? argv[2] : none;
    const RXSTRING& value = argc == 4 ? argv[3] : none;
    const char* selector = NonEmpty(file) ? ArgText(file) : "USER";

    // Listing forms.
    const bool listApps = IsReserved(app, "ALL:");
    const bool listKeys = !listApps && IsReserved(key, "ALL:");
    if (listApps && argc != 3) return INVALID_ROUTINE;
    if (listKeys && argc != 4) return INVALID_ROUTINE;
    const bool listing = listApps || listKeys;

    // Names passed to the profile service must be whole (no NUL inside).
    if (!NameIsWhole(file) || !NameIsWhole(app) || (!listApps && !NameIsWhole(key))) return INVALID_ROUTINE;

    // The stem name, before any host call.
    char stemArea[StemAreaSize];
    StemName stem{};
    if (listing) {
        const RXSTRING& stemArg = listApps ? argv[2] : argv[3];
        if (!NonEmpty(stemArg) || !PrepareStemName(stem, stemArea, sizeof stemArea, stemArg)) return INVALID_ROUTINE;
    }

    // Anchor block.
    const AnchorBlock anchor = AcquireAnchorBlock();

    // Handle.
    HINI handle;
    if (CompareNoCase(selector, "BOTH") == 0) {
        handle = HINI_PROFILE;
    } else if (CompareNoCase(selector, "USER") == 0) {
        handle = HINI_USERPROFILE;
    } else if (CompareNoCase(selector, "SYSTEM") == 0) {
        handle = HINI_SYSTEMPROFILE;
    } else {
        char userName[256];
        char systemName[256];
        PRFPROFILE names{256, userName, 256, systemName};
        bool open = true;
        if (Host.PrfQueryProfile(anchor.handle, &names)) {
            if (CompareNoCase(selector, userName) == 0) {
                handle = HINI_USERPROFILE;
                open = false;
            } else if (CompareNoCase(selector, systemName) == 0) {
                handle = HINI_SYSTEMPROFILE;
                open = false;
            }
        }
        if (open) {
            handle = Host.PrfOpenProfile(anchor.handle, selector);
            // A file that cannot be opened.
            if (handle == 0) {
                SetErrorResult(result);
                ReleaseAnchorBlock(anchor);
                return VALID_ROUTINE;
            }
        }
    }

    // Query or write.
    const bool query = listing || (argc == 3 && !IsReserved(key, "DELETE:"));
    void* buffer = nullptr;
    bool queryFailed = false;
    std::uint32_t size = QueryBufferSize;

    if (query) {
        // Query.
        if (Host.DosAllocMem(&buffer, QueryBufferSize, PAG_COMMIT | PAG_WRITE) != NO_ERROR || buffer == nullptr) {
            Host.PrfCloseProfile(handle);
            ReleaseAnchorBlock(anchor);
            SetCharResult(result, '2');
            return VALID_ROUTINE;
        }
        const char* appText = listApps ? nullptr : ArgText(app);
        const char* keyText = listing ? nullptr : ArgText(key);
        if (!Host.PrfQueryProfileData(handle, appText, keyText, buffer, &size)) {
            SetErrorResult(result);
            queryFailed = true;
        } else if (!listing) {
            // A value: its bytes as stored; "2" when no larger result buffer.
            SetLongResult(result, supplied, buffer, size);
            Host.DosFreeMem(buffer);
            buffer = nullptr;
        }
    } else {
        // Write.
        bool ok;
        if (IsReserved(key, "DELETE:") || !NonEmpty(key)) {
            ok = Host.PrfWriteProfileData(handle, ArgText(app), nullptr, nullptr, 0);
        } else if (IsReserved(value, "DELETE:") || !NonEmpty(value)) {
            ok = Host.PrfWriteProfileData(handle, ArgText(app), ArgText(key), nullptr, 0);
        } else {
            ok = Host.PrfWriteProfileData(handle, ArgText(app), ArgText(key), value.strptr,
                                          static_cast<std::uint32_t>(value.strlength));
        }
        if (!ok) SetErrorResult(result);
    }

    // Close and release.
    Host.PrfCloseProfile(handle);
    ReleaseAnchorBlock(anchor);

    // A query or a write ends here.
    if (!listing) {
        if (buffer != nullptr) Host.DosFreeMem(buffer);
        return VALID_ROUTINE;
    }

    // The stem, after the profile is closed. Names are assigned straight
    // from the list, so a name of any length arrives whole.
    if (!queryFailed) {
        const char* list = static_cast<const char*>(buffer);
        std::size_t at = 0;
        while (at < size && list[at] != 0) {
            const void* end = std::memchr(list + at, 0, size - at);
            if (end == nullptr) break;  // an unterminated name: the list ends here
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - (list + at));
            std::size_t assigned = length;
            if (list[at + assigned - 1] == '\n') assigned -= 1;
            if (!AssignStemElement(stem, list + at, assigned)) {
                Host.DosFreeMem(buffer);
                return INVALID_ROUTINE;
            }
            at += length + 1;
        }
    }
    Host.DosFreeMem(buffer);
    if (!AssignStemCount(stem)) return INVALID_ROUTINE;
    return VALID_ROUTINE;
}
