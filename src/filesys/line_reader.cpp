// SPDX-License-Identifier: MIT
#include "filesys/line_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/file_records.h"

namespace {

// Read-only access, others may read but not write while the file is open,
// errors reported to the caller, writes (none here) straight through.
constexpr std::uint32_t SearchOpenMode =
    OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

inline bool IsLineEnd(unsigned char c) { return c == CarriageReturn || c == LineFeed; }

}  // namespace

const unsigned char* FindLineEnd(const unsigned char* text, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CarriageReturn));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LineFeed));
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
        if (mask != 0) return text + i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < count; ++i)
        if (IsLineEnd(text[i])) return text + i;
    return nullptr;
}

const unsigned char* FindLastLineEnd(const unsigned char* text, std::size_t count) {
    std::size_t i = count;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CarriageReturn));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LineFeed));
    for (; i >= 16; i -= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 16));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
        if (mask != 0) return text + i - 16 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i > 0; --i)
        if (IsLineEnd(text[i - 1])) return text + i - 1;
    return nullptr;
}

bool FillLineReader(LineReader& reader) {
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(reader.stillToRead, LineReaderChunk));
    std::uint32_t actual = 0;
    reader.position = reader.buffer;
    // A failed read ends the file, and so does a halt of the script: the lines
    // read so far stand.
    const bool halted = Host.DosHaltRequested();
    const APIRET rc = halted ? NO_ERROR : Host.DosRead(reader.file, reader.buffer, wanted, &actual);
    if (halted || rc != NO_ERROR) {
        reader.failure = rc;
        reader.available = 0;
        reader.stillToRead = 0;
        return false;
    }
    if (actual < wanted) {
        reader.stillToRead = 0;
    } else {
        actual = wanted;
        reader.stillToRead -= wanted;
    }
    reader.available = actual;
    if (const void* end = std::memchr(reader.buffer, EndOfFileByte, actual)) {
        reader.available = static_cast<std::uint32_t>(static_cast<const char*>(end) - reader.buffer);
        reader.stillToRead = 0;
    }
    return true;
}

bool OpenLineReader(const char* name, LineReader& reader) {
    reader = LineReader{nullptr, 0, 0, nullptr, -1, NO_ERROR};
    std::uint32_t action = 0;
    reader.failure = Host.DosOpen(name, &reader.file, &action, 0, FILE_NORMAL,
                                  OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, SearchOpenMode, nullptr);
    if (reader.failure != NO_ERROR) return false;
    // Only the size is needed: the level that gives it as the open saw it,
    // under the share mode, needs no further status or attribute read.
    FILESTATUS3 status{};
    reader.failure = Host.DosQueryFileInfo(reader.file, FIL_SIZEATOPEN, &status, sizeof status);
    if (reader.failure != NO_ERROR || status.cbFile == 0) {
        Host.DosClose(reader.file);
        return false;
    }
    // A small file gets a buffer of its own size and is read in one piece.
    const std::uint64_t size = std::min<std::uint64_t>(status.cbFile, LineReaderChunk);
    void* buffer = nullptr;
    if (Host.DosAllocMem(&buffer, size, PAG_COMMIT | PAG_WRITE) != NO_ERROR || buffer == nullptr) {
        reader.failure = ERROR_NOT_ENOUGH_MEMORY;
        Host.DosClose(reader.file);
        return false;
    }
    reader.buffer = static_cast<char*>(buffer);
    reader.stillToRead = status.cbFile;
    if (!FillLineReader(reader)) {
        Host.DosFreeMem(reader.buffer);
        Host.DosClose(reader.file);
        reader.buffer = nullptr;
        return false;
    }
    return true;
}

bool ReadTextLine(char* line, std::size_t maximum, LineReader& reader) {
    bool copied = false;  // characters of this line came from an earlier chunk
    for (;;) {
        if (reader.available == 0) {
            if (reader.stillToRead != 0) FillLineReader(reader);
            if (reader.available == 0) return copied;
        }
        const auto* start = reinterpret_cast<const unsigned char*>(reader.position);
        const unsigned char* end = FindLineEnd(start, reader.available);
        if (end == nullptr) {
            // The line goes on in the next chunk, or this is the file's last line.
            const std::size_t n = std::min<std::size_t>(reader.available, maximum);
            std::memcpy(line, reader.position, n);
            line[n] = 0;
            reader.available = 0;
            copied = true;
            if (reader.stillToRead == 0) return true;
            maximum -= n;
            line += n;
            continue;
        }
        const std::size_t k = static_cast<std::size_t>(end - start);
        const std::size_t n = std::min(k, maximum);
        std::memcpy(line, reader.position, n);
        line[n] = 0;
        reader.available -= static_cast<std::uint32_t>(k + 1);
        reader.position += k + 1;
        if (*end == CarriageReturn) {
            // A line feed right after a carriage return, also at the start of
            // the next chunk, belongs to the same line end.
            if (reader.available == 0 && reader.stillToRead != 0) FillLineReader(reader);
            if (reader.available != 0 && static_cast<unsigned char>(*reader.position) == LineFeed) {
                reader.position += 1;
                reader.available -= 1;
            }
        }
        return true;
    }
}

void CloseLineReader(LineReader& reader) {
    Host.DosClose(reader.file);
    Host.DosFreeMem(reader.buffer);
    reader.buffer = nullptr;
    reader.available = 0;
    reader.stillToRead = 0;
}
