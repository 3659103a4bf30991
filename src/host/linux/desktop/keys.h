// SPDX-License-Identifier: MIT
// The keys of desktop entries and the values each may hold, as the
// freedesktop.org Desktop Entry format (version 1.4, what desktop-file-validate
// checks) defines them. The shell refuses, before writing anything, every
// entry these rules reject, so that each entry it writes passes the
// validator. Pure functions over bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linux_host {

enum class EntryType { Application, Link, Directory };

// "Application", "Link", "Directory": the entry's Type value.
const char* EntryTypeName(EntryType type);

// One key and its value, decoded: a list key's items, or one item.
struct EntryField {
    std::string key;
    std::vector<std::string> items;
};

// True for a key as an entry may hold it: A-Z a-z 0-9 '-', optionally
// followed by a locale in brackets (Name[de_CH.UTF-8@euro]).
bool IsEntryKeyName(std::string_view key);

// The key a setup key is written as: a key of the format in its case
// (exec gives Exec), TITLE as Name and OBJECTID as X-Vormelak-ObjectId (both
// with their locale, which OBJECTID may not have), an X- key as given, any
// other key as X-Vormelak- followed by it, its name upper-cased where it
// would spell the library's own X-Vormelak-Environment. False for a key that cannot be one (an empty one,
// other characters, a malformed locale, a locale on a key that takes none).
bool SetupKeyName(std::string_view given, std::string& written);

// True when the values of `key` (with or without a locale) are lists.
bool IsListKey(std::string_view key);

// What the keys a script names that the format does not know begin with, as
// do the library's own keys below.
inline constexpr std::string_view KeptKeyPrefix = "X-Vormelak-";

// The key that keeps an object's identifier.
inline constexpr std::string_view ObjectIdKey = "X-Vormelak-ObjectId";

// The key that keeps environment pairs until the entry has an Exec.
inline constexpr std::string_view EnvironmentKeyName = "X-Vormelak-Environment";

// True when two keys as written are one key: equal, or both kept for a
// script (X-Vormelak- and a name of its own, neither the identifier's key nor
// the environment's) with names that differ in case alone and the same locale.
bool SameEntryKey(std::string_view a, std::string_view b);

// True when the main group of an entry of `type`, in the file `fileName`,
// holding `fields` (each key once), with action groups named `actions`
// ("Desktop Action NAME" gives NAME), is one the validator accepts.
bool EntryFieldsAreValid(EntryType type, std::string_view fileName, const std::vector<EntryField>& fields,
                         const std::vector<std::string>& actions);

// True when the keys of one "Desktop Action" group are valid.
bool ActionFieldsAreValid(const std::vector<EntryField>& fields);

// True when a value may stand in an entry at all: valid UTF-8, no NUL and no
// control character but tab, newline and carriage return (which are escaped).
bool IsEntryText(std::string_view value);

// One argument of an Exec value: its text after quoting is undone (field
// codes stay as written), and where it stands in the value.
struct ExecArgument {
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The arguments of an Exec value as a launcher splits them: separated by
// blanks, an argument quoted whole in double quotes, inside which '\' escapes
// '"', '`', '$' and '\'. False for an unclosed quote or a stray escape.
bool ExecArguments(std::string_view exec, std::vector<ExecArgument>& arguments);

// An argument as an Exec value holds it: as it is when it needs no quotes,
// else in double quotes with '"', '`', '$' and '\' escaped; '%' as "%%" in
// both. False when no Exec can hold it (a tab, a line break, a control
// character).
bool QuoteExecArgument(std::string_view argument, std::string& quoted);

}  // namespace linux_host
