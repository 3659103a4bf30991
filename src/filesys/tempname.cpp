// SPDX-License-Identifier: MIT
// SysTempFileName and MakeTempName: a name that does not exist yet, made from
// a template whose filter positions receive a number seeded from the time.
#include <algorithm>
#include <cstring>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "host/file_records.h"
#include "host/request_records.h"

namespace {

constexpr std::size_t MaxTemplate = 512;

// Whether `name` is taken: 0 when an entry of that name exists (of any kind,
// a dangling link too), 2 or 18 when it is free, any other code an error. The
// name is looked up as it stands, so a '*' or '?' of the template is a
// character of the name, not a pattern; the cost is the same in a folder of
// any size. Hard errors are off around the probe.
APIRET ProbeName(const char* name) {
    Host.DosError(FERR_DISABLEHARDERR);
    FILESTATUS3 found;
    const APIRET rc = Host.DosQueryPathInfo(name, FIL_STANDARD, &found, sizeof found);
    Host.DosError(FERR_ENABLEHARDERR);
    return rc;
}

// Fills the template's filter positions with a number seeded from the time of
// day and probes until the name is free. Writes the name into `name` (room for
// the template and a NUL) and gives its length, or 0 when no name was found.
std::size_t MakeTempName(const char* pattern, std::size_t length, char filter, char* name) {
    static constexpr const char* DigitFormats[] = {"%01u", "%02u", "%03u", "%04u", "%05u"};
    const auto positions = static_cast<std::size_t>(std::count(pattern, pattern + length, filter));
    if (positions == 0 || positions > 5) return 0;
    std::uint32_t modulus = 1;
    for (std::size_t i = 0; i < positions; ++i) modulus *= 10;

    DATETIME now{};
    Host.DosGetDateTime(&now);
    const std::uint32_t hundredths = ((now.hours * 60u + now.minutes) * 60u + now.seconds) * 100u + now.hundredths;
    const std::uint32_t seed = hundredths * 1664525u + 1u;
    const std::uint32_t start = seed % modulus;

    std::uint32_t number = start;
    do {
        char digits[8];
        FormatString(digits, DigitFormats[positions - 1], {number});
        for (std::size_t i = 0, d = 0; i < length; ++i) name[i] = pattern[i] == filter ? digits[d++] : pattern[i];
        name[length] = 0;
        const APIRET rc = ProbeName(name);
        if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_NO_MORE_FILES) return length;
        if (rc != NO_ERROR) return 0;
        number = (number + 1) % modulus;
    } while (number != start);
    return 0;
}

}  // namespace

ULONG SYSTEMPFILENAME(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysTempFileName", argc, argv};
    if (argc < 1 || argc > 2) return RefuseCount(call, "1 or 2");
    if (!NonEmpty(argv[0])) return RefuseMissing(call, 1);
    if (argv[0].strlength > MaxTemplate) return Refuse(call, 1, "is longer than 512 characters");
    if (!NameIsWhole(argv[0])) return Refuse(call, 1, HoldsNul);
    char filter = '?';
    if (argc == 2 && Present(argv[1])) {
        if (argv[1].strlength != 1) return Refuse(call, 2, "is not one character");
        filter = argv[1].strptr[0];
    }
    // Built here and placed as a long result: a template longer than the
    // supplied buffer gets a buffer of its length ("2" when there is none).
    char name[MaxTemplate + 1];
    const std::size_t length = MakeTempName(argv[0].strptr, argv[0].strlength, filter, name);
    SetLongResult(result, result->strlength, name, static_cast<ULONG>(length));
    return VALID_ROUTINE;
}
