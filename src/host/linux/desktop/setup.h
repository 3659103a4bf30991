// SPDX-License-Identifier: MIT
// Setup strings, from their bytes to what they do to an entry, in three steps:
//   the pairs      "KEY=value" pairs, each ended by ';' (the last may lack
//                  it); in a value "^;", "^," and "^^" stand for ';', ','
//                  and '^'; a '^' before anything else, and every '\', stay
//                  as they are (ParseSetupString, a pure function over bytes);
//   the meaning    each key as the entry key it names (or an alias makes it
//                  name), with its value or list of items; the program and
//                  arguments that aliases' keys give; and the "SET
//                  NAME=value" pairs of the environment (ParseSetup);
//   the applying   the fields set in an entry's main group, then the program
//                  and its arguments and the environment pairs set on its
//                  Exec (ApplySetup).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/linux/desktop/aliases.h"
#include "host/linux/desktop/entry_text.h"
#include "host/linux/desktop/keys.h"

namespace linux_host {

// ---- the pairs ----

// One pair. The value is kept as its items, split at each ',' that is not
// escaped: list keys take them as the list, other keys join them again.
struct SetupPair {
    std::string key;
    std::vector<std::string> items;
};

// Splits a setup string into its pairs, in order. False when a pair has no
// '=' or an empty key; empty pieces (";;") are no pairs. Nothing else about
// keys or values is judged here.
bool ParseSetupString(std::string_view setup, std::vector<SetupPair>& pairs);

// The items of a value joined again with ',': the value of a key that is no list.
std::string JoinSetupItems(const std::vector<std::string>& items);

// ---- the meaning ----

// True for an environment variable's name: [A-Za-z_][A-Za-z0-9_]*.
bool IsEnvironmentName(std::string_view name);

// One "SET NAME=value" pair of a setup string.
struct EnvironmentPair {
    std::string name;
    std::string value;
};

// What a setup string asks: entry fields with their written keys (a key
// given twice counts once, in its first place, with its last value), the
// program and the arguments given under the keys of program and arguments
// aliases (the last value of each), and the environment pairs, in their order.
struct Setup {
    std::vector<EntryField> fields;
    std::optional<std::string> program;
    std::optional<std::string> arguments;
    std::vector<EnvironmentPair> environment;
    bool Empty() const { return fields.empty() && !program && !arguments && environment.empty(); }
};

// The setup string of `length` bytes at `setup` (null: none) as a Setup,
// its keys taken as `aliases` (when given) take them; false when a pair or a
// key is malformed.
bool ParseSetup(const char* setup, std::size_t length, Setup& out, const Aliases* aliases = nullptr);

// Splits arguments as a command line is split: at blanks and tabs, a part in
// double quotes kept whole (the quotes go; "" is an empty argument), every
// other character as it is. False for a quote that is not closed.
bool SplitCommandLine(std::string_view text, std::vector<std::string>& arguments);

// The identifier given among `fields`, checked (<DESKTOP> and <APPLICATIONS>
// are taken); "" when none is given.
bool GivenIdentifier(const std::vector<EntryField>& fields, std::string& id);

// ---- the applying ----

// Sets what a setup string asks in an entry. The program is the first word
// of Exec after the pairs env sets, the arguments what follows it, each
// quoted as one argument; either keeps what the Exec holds of the other.
// False when the program is empty, arguments come without a program (in the
// setup string or the entry's Exec), or a value or an environment pair
// cannot stand in an Exec.
bool ApplySetup(EntryText& entry, const Setup& setup);

}  // namespace linux_host
