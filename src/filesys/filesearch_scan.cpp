// SPDX-License-Identifier: MIT
#include "filesys/filesearch.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/text.h"

namespace {

inline bool IsLineEnd(unsigned char c) { return c == CarriageReturn || c == LineFeed; }

inline unsigned char FoldByte(unsigned char c, bool exactCase) {
    if (c == 0) return ' ';
    return exactCase ? c : UpperTable[c];
}

constexpr std::size_t None = static_cast<std::size_t>(-1);

// Whether the folded target stands at `text` (which holds at least its length).
inline bool TargetAt(const unsigned char* text, const SearchTarget& target) {
    if (target.exactCase) return std::memcmp(text, target.folded, target.length) == 0;
    for (std::size_t i = 0; i < target.length; ++i)
        if (UpperTable[text[i]] != target.folded[i]) return false;
    return true;
}

// The first offset in [from, to - length] where the target stands, or None.
// A position passes the filter when its first and last bytes fit, 16 at a time;
// only those are compared in full.
std::size_t FindCandidate(const unsigned char* chunk, std::size_t from, std::size_t to, const SearchTarget& target) {
    const std::size_t length = target.length;
    if (to < from + length) return None;
    const std::size_t back = length - 1;
    std::size_t k = from;
#if defined(__SSE2__)
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(target.firstValue));
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(target.firstMask));
    const __m128i lastValue = _mm_set1_epi8(static_cast<char>(target.lastValue));
    const __m128i lastMask = _mm_set1_epi8(static_cast<char>(target.lastMask));
    for (; k + back + 16 <= to; k += 16) {
        const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k)), firstMask);
        const __m128i last =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k + back)), lastMask);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, firstValue), _mm_cmpeq_epi8(last, lastValue))));
        while (mask != 0) {
            const std::size_t at = k + static_cast<std::size_t>(__builtin_ctz(mask));
            if (TargetAt(chunk + at, target)) return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; k + length <= to; ++k) {
        if ((chunk[k] | target.firstMask) == target.firstValue &&
            (chunk[k + back] | target.lastMask) == target.lastValue && TargetAt(chunk + k, target))
            return k;
    }
    return None;
}

// What a chunk search keeps from one chunk to the next. A line that began in
// an earlier chunk keeps its first characters in `carry` until its end is seen.
struct ChunkSearch {
    const SearchTarget* target;
    bool numberLines;
    FoundLineSink sink;
    void* context;
    std::uint64_t lineNumber;  // the number of the line being read (counted only with N)
    bool pendingLine;          // a line is open across the chunk boundary
    bool previousCr;           // the last chunk ended with a carriage return
    std::size_t carried;
    char carry[MaxLineLength + 1];
};

// The open line is complete: match it by the line rule.
bool FinishCarriedLine(ChunkSearch& s) {
    const void* nul = std::memchr(s.carry, 0, s.carried);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - s.carry) : s.carried;
    bool goOn = true;
    if (MatchLine(s.carry, length, s.target->text, s.target->length, s.target->exactCase))
        goOn = s.sink(s.context, s.numberLines ? s.lineNumber : 0, s.carry, length);
    s.lineNumber += 1;
    s.pendingLine = false;
    s.carried = 0;
    return goOn;
}

void Carry(ChunkSearch& s, const unsigned char* bytes, std::size_t count) {
    const std::size_t n = std::min(count, MaxLineLength - s.carried);
    std::memcpy(s.carry + s.carried, bytes, n);
    s.carried += n;
}

// The complete lines [from, to) of a chunk: every candidate is placed in its
// line and kept when it lies within the line's first MaxLineLength characters
// and before its first NUL; then the search goes on after that line.
bool SearchCompleteLines(ChunkSearch& s, const unsigned char* chunk, std::size_t from, std::size_t to) {
    const SearchTarget& target = *s.target;
    std::size_t counted = from;
    std::size_t next = from;
    while (!target.neverFound && next < to) {
        const std::size_t at = FindCandidate(chunk, next, to, target);
        if (at == None) break;
        const std::size_t matchEnd = at + target.length;
        // The line start: the target must end within the line's first characters.
        const std::size_t low = std::max(from, matchEnd > MaxLineLength ? matchEnd - MaxLineLength : 0);
        std::size_t start = at;
        while (start > low && !IsLineEnd(chunk[start - 1])) --start;
        const bool nearStart = start > low || low == from || IsLineEnd(chunk[low - 1]);
        const std::size_t end = static_cast<std::size_t>(FindLineEnd(chunk + matchEnd, to - matchEnd) - chunk);
        if (nearStart && std::memchr(chunk + start, 0, at - start) == nullptr) {
            std::size_t textEnd = std::min(end, start + MaxLineLength);
            if (const void* nul = std::memchr(chunk + start, 0, textEnd - start))
                textEnd = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - chunk);
            if (s.numberLines) {
                s.lineNumber += CountLineEnds(chunk, counted, start);
                counted = start;
            }
            if (!s.sink(s.context, s.numberLines ? s.lineNumber : 0, reinterpret_cast<const char*>(chunk + start),
                        textEnd - start))
                return false;
        }
        // Any later place in this line is further right, or past its NUL.
        next = end + 1;
    }
    if (s.numberLines) s.lineNumber += CountLineEnds(chunk, counted, to);
    return true;
}

bool SearchChunk(ChunkSearch& s, const unsigned char* chunk, std::size_t count) {
    if (count == 0) return true;
    std::size_t from = 0;
    if (s.previousCr && chunk[0] == LineFeed) from = 1;  // the second half of a split CR LF
    s.previousCr = false;
    if (s.pendingLine) {
        const unsigned char* end = FindLineEnd(chunk, count);
        if (end == nullptr) {
            Carry(s, chunk, count);
            return true;
        }
        Carry(s, chunk, static_cast<std::size_t>(end - chunk));
        if (!FinishCarriedLine(s)) return false;
        from = static_cast<std::size_t>(end - chunk) + 1;
        if (*end == CarriageReturn) {
            if (from == count) {
                s.previousCr = true;
                return true;
            }
            if (chunk[from] == LineFeed) ++from;
        }
    }
    const unsigned char* last = FindLastLineEnd(chunk + from, count - from);
    const std::size_t complete = last != nullptr ? static_cast<std::size_t>(last - chunk) + 1 : from;
    if (complete > from && !SearchCompleteLines(s, chunk, from, complete)) return false;
    if (complete < count) {
        s.pendingLine = true;
        s.carried = 0;
        Carry(s, chunk + complete, count - complete);
    } else {
        s.previousCr = chunk[count - 1] == CarriageReturn;
    }
    return true;
}

}  // namespace

const char* FindSubstring(const char* text, const char* pattern) { return std::strstr(text, pattern); }

bool MatchLine(const char* line, std::size_t length, const char* target, std::size_t targetLength, bool exactCase) {
    if (targetLength > MaxLineLength || length > MaxLineLength) return false;
    if (targetLength > length) return false;
    char foldedLine[MaxLineLength + 1];
    char foldedTarget[MaxLineLength + 1];
    for (std::size_t i = 0; i < length; ++i)
        foldedLine[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(line[i]), exactCase));
    foldedLine[length] = 0;
    for (std::size_t i = 0; i < targetLength; ++i)
        foldedTarget[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(target[i]), exactCase));
    foldedTarget[targetLength] = 0;
    return FindSubstring(foldedLine, foldedTarget) != nullptr;
}

void PrepareSearchTarget(SearchTarget& target, const char* text, std::size_t length, bool exactCase) {
    target.text = text;
    target.length = length;
    target.exactCase = exactCase;
    target.neverFound = length > MaxLineLength;
    const std::size_t kept = std::min(length, MaxLineLength);
    for (std::size_t i = 0; i < kept; ++i) {
        const unsigned char c = FoldByte(static_cast<unsigned char>(text[i]), exactCase);
        target.folded[i] = c;
        // No line holds a line end or the end-of-file byte.
        if (IsLineEnd(c) || c == EndOfFileByte) target.neverFound = true;
    }
    // A folded letter is upper case; OR-ing 0x20 makes both cases of it lower
    // case, and no other byte.
    const auto compare = [&](unsigned char c, unsigned char& value, unsigned char& mask) {
        const bool letter = !exactCase && c >= 'A' && c <= 'Z';
        mask = letter ? 0x20 : 0;
        value = static_cast<unsigned char>(c | mask);
    };
    if (kept > 0) {
        compare(target.folded[0], target.firstValue, target.firstMask);
        compare(target.folded[kept - 1], target.lastValue, target.lastMask);
    } else {
        target.firstValue = target.firstMask = target.lastValue = target.lastMask = 0;
    }
}

bool SearchLines(LineReader& reader, const SearchTarget& target, FoundLineSink sink, void* context) {
    char line[MaxLineLength + 1];
    std::uint64_t number = 0;
    while (ReadTextLine(line, MaxLineLength, reader)) {
        number += 1;  // every line counts, matching or not
        const std::size_t length = std::strlen(line);
        if (MatchLine(line, length, target.text, target.length, target.exactCase) &&
            !sink(context, number, line, length))
            return false;
    }
    return true;
}

bool SearchChunks(LineReader& reader, const SearchTarget& target, bool numberLines, FoundLineSink sink, void* context) {
    // The empty target matches every line: the plain search says so as fast.
    if (target.length == 0) return SearchLines(reader, target, sink, context);
    ChunkSearch s{&target, numberLines, sink, context, 1, false, false, 0, {}};
    for (;;) {
        const std::uint32_t count = reader.available;
        reader.available = 0;
        if (!SearchChunk(s, reinterpret_cast<const unsigned char*>(reader.position), count)) return false;
        if (reader.stillToRead == 0 || !FillLineReader(reader)) break;
    }
    // The file's last line, without a line end; not a line a halt cut short.
    if (s.pendingLine && !Host.DosHaltRequested()) return FinishCarriedLine(s);
    return true;
}

std::uint64_t CountLineEnds(const unsigned char* chunk, std::size_t from, std::size_t to) {
    std::uint64_t count = 0;
    std::size_t k = from;
    if (k == 0 && k < to) {
        count += IsLineEnd(chunk[0]) ? 1 : 0;
        k = 1;
    }
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CarriageReturn));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LineFeed));
    const __m128i zero = _mm_setzero_si128();
    while (k + 16 <= to) {
        // Byte lanes count up to 255 ends each before they are summed.
        __m128i lanes = zero;
        for (int round = 0; round < 255 && k + 16 <= to; ++round, k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k - 1));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(x, cr),
                                              _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(x, lf)));
            lanes = _mm_sub_epi8(lanes, ends);
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; k < to; ++k)
        count += (chunk[k] == CarriageReturn || (chunk[k] == LineFeed && chunk[k - 1] != CarriageReturn)) ? 1 : 0;
    return count;
}
