// SPDX-License-Identifier: MIT
// Aliases for the names that another desktop's scripts use: the user's file
// ($XDG_CONFIG_HOME/vormelak/aliases), then the system's
// ($VORMELAK_SYSTEM_ALIASES, else /etc/vormelak/aliases), one alias a line:
//   class NAME = Application|Link|Folder   a class taken as a built-in one
//   place <ID> = PLACE                     an identifier taken as a place
//   key NAME = KEY                         a setup key taken as an entry key
//   program NAME                           a setup key whose value is the program
//   arguments NAME                         one whose value is its arguments
// Names match without regard to case; an alias is applied once, never to
// what another gives. In three parts:
//   the lines     one line as the alias it gives, or why it gives none
//                 (ParseAliasLine, a pure function over bytes);
//   the table     the lines of both files as one table, the user's line
//                 winning (AddAliasText), without a place alias whose place
//                 is another's name (DropChainedPlaces);
//   the reading   both files read at the first use in a call and kept for
//                 the rest of it (CallAliases), each ignored line reported to
//                 the trace each time the files are read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/linux/desktop/store.h"

namespace linux_host {

// ---- the lines ----

enum class AliasKind { Class, Place, Key, Program, Arguments };

struct Alias {
    AliasKind kind = AliasKind::Class;
    std::string name;    // as written
    std::string target;  // the built-in class, the place, the key as entries hold it; "" for the last two
    std::string file;    // where it was read, and its line there (counted from 1)
    std::size_t line = 0;
};

enum class AliasLine { Alias, Empty, Ignored };

// One line of an alias file, without its end: an alias, a line that holds
// none (blank, or a comment from a '#' at its start or after a blank), or one
// that does not parse, with `why` (a text that never quotes the line).
AliasLine ParseAliasLine(std::string_view line, Alias& alias, const char*& why);

// ---- the table ----

struct Aliases {
    std::vector<Alias> entries;
};

struct IgnoredAliasLine {
    std::string file;
    std::size_t line;  // counted from 1
    const char* why;
};

// Adds the aliases of the text of the file `file` to the table: a name an
// earlier file gave keeps its alias there; a name given twice in the text is
// ignored the second time, as is every line that does not parse (in
// `ignored`). Classes, places and setup keys (those of key, program and
// arguments lines) are three sets of names.
void AddAliasText(const std::string& file, std::string_view text, Aliases& aliases,
                  std::vector<IgnoredAliasLine>& ignored);

// Removes from the table, into `ignored`, every place alias whose place is
// the name of a place alias (itself included): a chain or a loop, which is
// never followed.
void DropChainedPlaces(Aliases& aliases, std::vector<IgnoredAliasLine>& ignored);

// The alias for `name` in the set of names of `kind`, or null.
const Alias* FindAlias(const Aliases& aliases, AliasKind kind, std::string_view name);

// The place an identifier stands for: its alias's, else itself.
std::string AliasedPlace(const Aliases& aliases, const std::string& text);

// ---- the reading ----

// The largest part of an alias file that is read; lines past it are ignored.
constexpr std::size_t LargestAliasFile = 64 * 1024;

// The names of the two files.
std::string UserAliasFile(const UserFolders& folders);
std::string SystemAliasFile();

// Reads the alias file `path` into the table when it is a regular file (a
// link to one counts; its status is read before it is opened, so a FIFO or
// a device is never opened), its ignored lines into `ignored`.
void ReadAliasFile(const std::string& path, Aliases& aliases, std::vector<IgnoredAliasLine>& ignored);

// Both files' table, the user's file `user` first ("" for none), then
// `system`, chained places dropped; each ignored line reported to the trace.
Aliases ReadAliases(const std::string& user, const std::string& system);

// The aliases of the call under way: both files are read at the first use in
// a call and kept while each file's status stays as it was; ForgetAliases,
// which a call's anchor block calls, has the next use read them afresh.
// Absent files cost one failed status read each.
const Aliases& CallAliases();
void ForgetAliases() noexcept;

}  // namespace linux_host
