// SPDX-License-Identifier: MIT
// The buffered line reader of text file search: a file read in chunks of at
// most 65536 bytes into one buffer that is reused, 0x1A ending the file, and
// lines ended by CR, LF or the pair CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

// The size of one chunk, and so of the reader's one buffer.
constexpr std::uint32_t LineReaderChunk = 65536;

// Characters of a line that are kept (and searched); the rest is dropped.
constexpr std::size_t MaxLineLength = 255;

constexpr unsigned char CarriageReturn = 0x0D;
constexpr unsigned char LineFeed = 0x0A;
constexpr unsigned char EndOfFileByte = 0x1A;

struct LineReader {
    char* buffer;               // from DosAllocMem: the file's size, at most one chunk
    std::uint32_t available;    // bytes in the buffer not yet consumed
    std::uint64_t stillToRead;  // bytes of the file not yet read into the buffer
    char* position;             // the next unconsumed byte
    HFILE file;
    // Why OpenLineReader or FillLineReader gave false: the host's code;
    // NO_ERROR for an empty file or a halt.
    APIRET failure;
};

// True when the file is open and its first chunk is in the buffer; false
// otherwise, with nothing left open or allocated.
bool OpenLineReader(const char* name, LineReader& reader);

// Reads the next chunk into the start of the buffer; false when the read
// failed or the script is being halted (the reader is then at the end of its
// file).
bool FillLineReader(LineReader& reader);

// True with the next line in `line` (its first `maximum` characters, without
// the line end, NUL-terminated; `line` holds maximum + 1), false when there is
// no further line.
bool ReadTextLine(char* line, std::size_t maximum, LineReader& reader);

// Closes the file and frees the buffer.
void CloseLineReader(LineReader& reader);

// The first CR or LF among `count` bytes, or null.
const unsigned char* FindLineEnd(const unsigned char* text, std::size_t count);

// The last CR or LF among `count` bytes, or null.
const unsigned char* FindLastLineEnd(const unsigned char* text, std::size_t count);
