// SPDX-License-Identifier: MIT
// SysFileTree and the operations it is built on: file specifications, the
// search passes, attribute masks, attribute changes and the tree lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/stem.h"
#include "host/file_records.h"

// Five signed positions for A, D, H, R, S: +1 set / must be set, -1 clear /
// must be clear, 0 leave / either. The no-mask state has 2 in the first.
struct AttributeMask {
    int position[5];
};
constexpr AttributeMask NoAttributeMask = {{2, 0, 0, 0, 0}};

// The longest name the host can take (Linux's limit) and the areas that hold
// a path with room for a pattern, and a line.
constexpr std::size_t LongestPath = 4095;
constexpr std::size_t PathArea = LongestPath + 1;
constexpr std::size_t LineArea = PathArea + 64;

struct TreeOptions {
    bool topLevel = true;
    bool recurse = false;
    bool listDirectories = true;
    bool listFiles = true;
    bool namesOnly = false;
    bool compactTime = false;
};

struct TreeSearchContext {
    StemName stem;
    AttributeMask target;
    AttributeMask change;
    char pattern[256];
    std::size_t patternLength;
    char spec[PathArea];  // the file specification of the current pass
    char path[PathArea];  // directory part + entry name
    char fullName[PathArea];
    char line[LineArea];
    char stemArea[260];
    // Below the top, a pass searches the very directory the pass above listed
    // (identity from its record): one swapped for a link or another directory
    // in the meantime is neither listed nor entered.
    bool checkDirectory;
    FileIdentity listedDirectory;
    // The length of the part of fullName that is the full name of the
    // directory of spec (ending in its separator), or -1 while unknown; a
    // subdirectory's follows from it, so the host need not make it again.
    std::size_t fullDirectory = static_cast<std::size_t>(-1);
    // The host's search flags of every pass: what the walk never uses is
    // left out of the searches.
    std::uint32_t searchFlags = FIND_NO_DOT_NAMES;
    // The separator a descent puts between a directory and the name below
    // it, so that every pass's name is read in the form of the one given.
    char separator = '\\';
};

// The length of the directory part of `spec`: up to and including the last
// separator ('\' or '/'), else a drive letter and its colon, else 0. The name
// part is the rest.
std::size_t SplitFileSpec(const char* spec, std::size_t length);

// The options of an options text (letters S, O, T, F, D, B in any case).
TreeOptions ParseTreeOptions(const char* text, std::size_t length);

// One pass over the file specification in context.spec[0, length); false when a
// variable assignment was refused here or deeper.
bool TreeSearchPass(TreeSearchContext& context, std::size_t length, TreeOptions options);

AttributeMask ParseAttributeMask(const char* text, std::size_t length);
bool MatchAttributeMask(const AttributeMask& mask, std::uint32_t attributes);
std::uint32_t ApplyAttributeMask(const AttributeMask& mask, std::uint32_t attributes);

// Writes the attribute word to the file at `path`, which must still be the
// file `listed` names (not a link, not another file put in its place); false
// when it could not.
bool SetFileAttributes(const char* path, std::uint32_t attributes, const FileIdentity& listed);

// The line of a found entry into `line` (LineArea bytes); gives its length and
// the attribute word the line shows. Applies the new-attribute mask unless
// `namesOnly`; never to an entry that is a symbolic link.
std::size_t FormatTreeLine(const FILEFINDBUF3& entry, const char* fullName, const char* path, bool namesOnly,
                           bool compactTime, const AttributeMask& change, char* line, std::uint32_t* shown);
