// SPDX-License-Identifier: MIT
// SysFileSearch(target, file, stem[, options]): the lines of a text file that
// contain the target, as STEM.1 .. STEM.n and STEM.0 = n. Options: N puts each
// line's number and a blank in front, C compares case exactly.
#include <cstring>

#include "filesys/filesearch.h"
#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/stem.h"

namespace {

struct StemOutput {
    StemName* stem;
    bool numberLines;
};

bool AssignFoundLine(void* context, std::uint64_t number, const char* text, std::size_t length) {
    auto& out = *static_cast<StemOutput*>(context);
    char value[32 + MaxLineLength];
    std::size_t size = 0;
    if (out.numberLines) {
        FormatString(value, "%d ", {Count64(number)});
        size = std::strlen(value);
    }
    std::memcpy(value + size, text, length);
    size += length;
    if (size > 0 && value[size - 1] == '\n') size -= 1;
    return AssignStemElement(*out.stem, value, size);
}

}  // namespace

ULONG SYSFILESEARCH(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysFileSearch", argc, argv};
    SetCharResult(result, '0');
    if (argc < 3 || argc > 4) return RefuseCount(call, "3 or 4");
    if (const ULONG n = WithoutText(call, {1, 2, 3})) return RefuseMissing(call, n);
    if (!NameIsWhole(argv[1])) return Refuse(call, 2, HoldsNul);

    bool numberLines = false;
    bool exactCase = false;
    if (argc == 4 && Present(argv[3])) {
        const char* options = ArgText(argv[3]);
        numberLines = FindSubstring(options, "N") != nullptr || FindSubstring(options, "n") != nullptr;
        exactCase = FindSubstring(options, "C") != nullptr || FindSubstring(options, "c") != nullptr;
    }

    char stemArea[512];
    StemName stem;
    if (const ULONG refused = PrepareStem(call, 3, stem, stemArea, sizeof stemArea)) return refused;

    SearchTarget target;
    PrepareSearchTarget(target, argv[0].strptr, argv[0].strlength, exactCase);

    LineReader reader;
    if (!OpenLineReader(argv[1].strptr, reader)) {
        SetCharResult(result, '3');
        // The open is made before the halt watch, so no halt ends it: without
        // a code the file was empty.
        if (reader.failure != NO_ERROR) TraceFailure(call.function, argv[1], reader.failure);
        else TraceOutcome(call.function, argv[1].strptr, "the file is empty");
        return VALID_ROUTINE;
    }
    // A halt signal while a file of several chunks is read ends it there, as
    // a failed read would: the lines so far and their count stand, and the
    // interpreter halts the script after the call. A file of one chunk is
    // already read whole, so there is nothing a halt could cut short and no
    // watch is set up for it.
    StemOutput out{&stem, numberLines};
    const bool watch = reader.stillToRead != 0;
    if (watch) Host.DosBeginHaltWatch();
    const bool whole = SearchChunks(reader, target, numberLines, AssignFoundLine, &out);
    if (watch) Host.DosEndHaltWatch();
    CloseLineReader(reader);
    if (!whole || !AssignStemCount(stem)) return Refuse(call, 3, NameRefused);
    return VALID_ROUTINE;
}
