// SPDX-License-Identifier: MIT
#include "frame/contract.h"

#include <cstring>

// Stores call results in the interpreter's RXSTRING and manages the anchor block of a call. Text
// and code results are formatted in place and then measured, while long results may replace the
// buffer. An anchor block must be released with the same record it was acquired with, because its
// flag decides whether it is terminated.
void SetTextResult(RXSTRING* result, const char* format, std::initializer_list<FormatValue> values) {
    // FormatString writes nothing, not even a NUL, when the format yields no output; this keeps
    // strlen valid then.
    result->strptr[0] = 0;
    FormatString(result->strptr, format, values);
    result->strlength = std::strlen(result->strptr);
}

void SetCodeResult(RXSTRING* result, APIRET code) { SetTextResult(result, "%d", {code}); }

void SetCharResult(RXSTRING* result, char status) {
    result->strptr[0] = status;
    result->strptr[1] = 0;
    result->strlength = 1;
}

void SetLongResult(RXSTRING* result, ULONG supplied, const void* bytes, ULONG count) {
    if (count > supplied) {
        void* buffer = nullptr;
        // The result still points to the supplied buffer here, so a failed allocation can store
        // its "2" there.
        if (Host.DosAllocMem(&buffer, count, PAG_COMMIT | PAG_WRITE) != NO_ERROR || buffer == nullptr) {
            SetCharResult(result, '2');
            return;
        }
        result->strptr = static_cast<char*>(buffer);
    }
    if (count > 0) std::memcpy(result->strptr, bytes, count);
    result->strlength = count;
}

AnchorBlock AcquireAnchorBlock() {
    const HAB created = Host.WinInitialize(0);
    if (created != 0) return {created, true};
    // With no new block, the existing one is borrowed and marked false, so the release leaves it
    // running.
    return {Host.WinQueryAnchorBlock(HWND_DESKTOP), false};
}

void ReleaseAnchorBlock(AnchorBlock anchor) {
    if (anchor.created) Host.WinTerminate(anchor.handle);
}
