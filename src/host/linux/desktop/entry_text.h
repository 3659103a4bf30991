// SPDX-License-Identifier: MIT
// The text of a desktop entry file as lines in groups, read and written
// without losing a byte of what is kept. Pure functions over bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/linux/desktop/keys.h"

namespace linux_host {

// One line of a group: a key with its value as written, or (key empty) a
// comment or a blank line, kept as it is.
struct EntryLine {
    std::string key;
    std::string value;  // as written after '='
    std::string text;   // the whole line, for comments and blank lines
};

struct EntryGroup {
    std::string name;  // "Desktop Entry", "Desktop Action new", "X-..."
    std::vector<EntryLine> lines;
};

// A whole file: the comments and blank lines before the first group, then
// the groups; the first is "Desktop Entry".
struct EntryText {
    std::vector<std::string> head;
    std::vector<EntryGroup> groups;
};

// A new entry: the main group with Type and Name.
EntryText NewEntryText(EntryType type, std::string_view name);

// Reads a file this library may change: valid UTF-8 without NUL or carriage
// return; before the first group only comments and blank lines; the first
// group "Desktop Entry"; the others "Desktop Action NAME" or "X-..."; no line
// starting with a blank; every other line "key=value" with a valid key,
// each key once per group; no group twice. False for anything else.
bool ParseEntryText(std::string_view text, EntryText& entry);

// The file's text: every line followed by a newline.
std::string FormatEntryText(const EntryText& entry);

// True when `text` is a desktop entry at all: its first line that is no
// comment or blank line is "[Desktop Entry]". Looser than ParseEntryText: it
// decides what may be removed or looked into, not what may be rewritten.
bool IsDesktopEntryText(std::string_view text);

// The decoded value of `key` in the main group of a desktop entry's text;
// false when the text is none or has no such key.
bool EntryTextValue(std::string_view text, std::string_view key, std::string& value);

// Sets `key` of a group to a value as written: in its place when the key is
// there, else appended after the group's last key line.
void SetEntryValue(EntryGroup& group, std::string_view key, std::string_view written);

// The keys of a group with their values decoded (lists as items).
std::vector<EntryField> DecodedFields(const EntryGroup& group);

// The names of the action groups ("Desktop Action NAME" gives NAME).
std::vector<std::string> ActionNames(const EntryText& entry);

// True when every group of `entry` holds what its kind allows: the main group
// checked as an entry of `type` named `fileName`, action groups as actions.
bool EntryTextIsValid(const EntryText& entry, EntryType type, std::string_view fileName);

}  // namespace linux_host
