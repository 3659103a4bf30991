// SPDX-License-Identifier: MIT
// Attribute masks, the attribute change of a file and the tree lines.
#include <cstring>

#include "filesys/filetree.h"
#include "host/host.h"

namespace {

// Mask positions A, D, H, R, S and their bits and letters.
constexpr std::uint32_t MaskBits[5] = {FILE_ARCHIVED, FILE_DIRECTORY, FILE_HIDDEN, FILE_READONLY, FILE_SYSTEM};
// Same order as MaskBits: FormatTreeLine indexes both arrays with one position, so reordering one
// alone would print wrong letters.
constexpr char MaskLetters[5] = {'A', 'D', 'H', 'R', 'S'};

// `value` in decimal, right-aligned in at least `width` places filled with
// `fill` (as %2d, %02d and %10lu print it); gives the position after it.
char* PutNumber(char* out, std::uint64_t value, int width, char fill) {
    // Twenty places hold the largest 64-bit value, 18446744073709551615.
    char digits[20];
    int n = 0;
    // The loop body runs before the test, so a value of 0 still gives one digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Pads only a short number: 7 in width 2 becomes "07", while a number wider than `width` is
    // written in full.
    for (int i = n; i < width; ++i) *out++ = fill;
    while (n > 0) *out++ = digits[--n];
    return out;
}

char* PutText(char* out, const char* text) {
    while (*text != 0) *out++ = *text++;
    return out;
}

}  // namespace

AttributeMask ParseAttributeMask(const char* text, std::size_t length) {
    AttributeMask mask = {{0, 0, 0, 0, 0}};
    // Characters past the fifth are ignored, and positions the text does not reach stay 0. "-*+"
    // gives {-1, 0, 1, 0, 0}: clear A, leave D, set H, leave R and S.
    for (std::size_t i = 0; i < length && i < 5; ++i) {
        if (text[i] == '+') mask.position[i] = 1;
        else if (text[i] == '-') mask.position[i] = -1;
    }
    return mask;
}

// Every nonzero position must agree with its bit, so {1, 0, 0, -1, 0} matches an entry that is
// archived and not read-only. A mask of zeros matches everything, as the no-mask state does.
bool MatchAttributeMask(const AttributeMask& mask, std::uint32_t attributes) {
    if (mask.position[0] == 2) return true;
    for (int i = 0; i < 5; ++i) {
        const bool set = (attributes & MaskBits[i]) != 0;
        if (mask.position[i] == -1 && set) return false;
        if (mask.position[i] == 1 && !set) return false;
    }
    return true;
}

std::uint32_t ApplyAttributeMask(const AttributeMask& mask, std::uint32_t attributes) {
    // The 2 has to be caught before the loop, where it would count as neither set nor clear but
    // the result would be the same; the early return makes the no-mask case explicit.
    if (mask.position[0] == 2) return attributes;
    for (int i = 0; i < 5; ++i) {
        if (mask.position[i] == -1) attributes &= ~MaskBits[i];
        else if (mask.position[i] == 1) attributes |= MaskBits[i];
    }
    return attributes;
}

bool SetFileAttributes(const char* path, std::uint32_t attributes, const FileIdentity& listed) {
    // Opened for reading only (its owner may change a read-only file), no
    // sharing, and never through a link; then it must be the file listed.
    HFILE handle = 0;
    std::uint32_t action = 0;
    if (Host.DosOpen(path, &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                     OPEN_FLAGS_NO_LINK | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY,
                     nullptr) != NO_ERROR)
        return false;
    // Both the check and the change go through the open handle, so replacing the file at `path`
    // after the open cannot redirect the change.
    FILESTATUS3 info{};
    if (Host.DosQueryFileInfo(handle, FIL_STANDARD, &info, sizeof info) != NO_ERROR || !(info.identity == listed)) {
        Host.DosClose(handle);
        return false;
    }
    // Only the attribute word is replaced; the other fields of the record go back as they were
    // just read.
    info.attrFile = attributes & 0xFFFF;
    // The code is kept across the close, so the result tells whether the change succeeded.
    const APIRET rc = Host.DosSetFileInfo(handle, FIL_STANDARD, &info, sizeof info);
    Host.DosClose(handle);
    return rc == NO_ERROR;
}

std::size_t FormatTreeLine(const FILEFINDBUF3& entry, const char* fullName, const char* path, bool namesOnly,
                           bool compactTime, const AttributeMask& change, char* line, std::uint32_t* shown) {
    if (namesOnly) {
        const std::size_t length = std::strlen(fullName);
        // The extra byte copies the NUL, which the returned length leaves out.
        std::memcpy(line, fullName, length + 1);
        *shown = entry.attrFile;
        return length;
    }
    // The packed date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since
    // 1980 above them; the packed time holds minutes in bits 5 to 10 and hours above them.
    const std::uint32_t date = entry.fdateLastWrite.packed;
    const std::uint32_t time = entry.ftimeLastWrite.packed;
    // Two-digit year: 2024 is stored as 44, and (44 + 80) % 100 gives 24.
    const std::uint32_t year = ((date >> 9) + 80) % 100;
    const std::uint32_t month = (date >> 5) & 0x0F;
    const std::uint32_t day = date & 0x1F;
    const std::uint32_t hour = time >> 11;
    const std::uint32_t minute = (time >> 5) & 0x3F;
    // "YY/MM/DD/HH/MM" or "M/DD/YY  H:MMa", then the size in ten places.
    char* p = line;
    if (compactTime) {
        p = PutNumber(p, year, 2, '0');
        *p++ = '/';
        p = PutNumber(p, month, 2, '0');
        *p++ = '/';
        p = PutNumber(p, day, 2, '0');
        *p++ = '/';
        p = PutNumber(p, hour, 2, '0');
        *p++ = '/';
        p = PutNumber(p, minute, 2, '0');
    } else {
        // Hour 13 shows as 1 with 'p' and hour 12 stays 12 with 'p'. Hour 0 stays 0 with 'a', and
        // an hour field of 24 shows as 12 with 'a'.
        const std::uint32_t clock = hour >= 13 ? hour - 12 : hour;
        const char letter = (hour < 12 || hour == 24) ? 'a' : 'p';
        p = PutNumber(p, month, 2, ' ');
        *p++ = '/';
        p = PutNumber(p, day, 2, '0');
        *p++ = '/';
        p = PutNumber(p, year, 2, '0');
        p = PutText(p, "  ");
        p = PutNumber(p, clock, 2, ' ');
        *p++ = ':';
        p = PutNumber(p, minute, 2, '0');
        *p++ = letter;
    }
    p = PutText(p, "  ");
    // A size of more than ten digits widens the column and moves the name to the right; the 64
    // bytes that LineArea has beyond a path leave room for this.
    p = PutNumber(p, entry.cbFile, 10, ' ');
    p = PutText(p, "  ");

    std::uint32_t attributes = ApplyAttributeMask(change, entry.attrFile);
    // An unchanged word skips opening the file, and a link is ruled out before SetFileAttributes
    // is tried. The directory bit is removed only from the word sent to the host. When the change
    // is not made, the line shows the old attributes.
    if (attributes != entry.attrFile &&
        (entry.isLink || !SetFileAttributes(path, attributes & ~FILE_DIRECTORY, entry.identity)))
        attributes = entry.attrFile;
    *shown = attributes;

    // An archived, read-only file gives "A--R-".
    for (int i = 0; i < 5; ++i) *p++ = (attributes & MaskBits[i]) != 0 ? MaskLetters[i] : '-';
    *p++ = ' ';
    *p++ = ' ';
    const std::size_t nameLength = std::strlen(fullName);
    std::memcpy(p, fullName, nameLength + 1);
    return static_cast<std::size_t>(p - line) + nameLength;
}
