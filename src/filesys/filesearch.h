// SPDX-License-Identifier: MIT
// Text file search: the matching rule and the two searches over a line reader,
// the plain one line by line and the fast one over whole chunks. Both report
// the same lines with the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filesys/line_reader.h"

// The first place where `pattern` occurs in `text` (both NUL-terminated), or
// null. An empty pattern is found at the start of any text.
const char* FindSubstring(const char* text, const char* pattern);

// Whether the first `length` characters of `line` contain the first
// `targetLength` characters of `target`: a NUL on either side counts as a
// blank, and without `exactCase` ASCII letters match either case. Lines and
// targets longer than MaxLineLength never match (the reader gives none).
bool MatchLine(const char* line, std::size_t length, const char* target, std::size_t targetLength, bool exactCase);

// The search string of a call, with what the chunk search needs of it.
struct SearchTarget {
    const char* text;  // as the caller passed it
    std::size_t length;
    bool exactCase;
    bool neverFound;                      // longer than a line, or holds a byte no line holds
    unsigned char folded[MaxLineLength];  // NUL as blank; upper case unless exact
    // The first and last folded bytes, as the chunk search compares them: a
    // byte OR-ed with `mask` equals `value`.
    unsigned char firstValue, firstMask, lastValue, lastMask;
};

void PrepareSearchTarget(SearchTarget& target, const char* text, std::size_t length, bool exactCase);

// Receives each matching line: its number (counted from 1; 0 from the chunk
// search when numbers were not asked for) and its text (before the first NUL,
// at most MaxLineLength characters). False stops the search.
using FoundLineSink = bool (*)(void* context, std::uint64_t number, const char* text, std::size_t length);

// Line by line with ReadTextLine and MatchLine. False when the sink stopped it.
bool SearchLines(LineReader& reader, const SearchTarget& target, FoundLineSink sink, void* context);

// Over whole chunks: finds the candidates in a chunk, then the line of each,
// and applies the rules of a line to it. False when the sink stopped it.
bool SearchChunks(LineReader& reader, const SearchTarget& target, bool numberLines, FoundLineSink sink, void* context);

// Line ends among the bytes [from, to) of a chunk: CR, LF and CR LF each count
// once. The byte before `from` (when from > 0) tells whether an LF at `from`
// completes a pair.
std::uint64_t CountLineEnds(const unsigned char* chunk, std::size_t from, std::size_t to);
