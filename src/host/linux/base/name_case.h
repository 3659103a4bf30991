// SPDX-License-Identifier: MIT
// Names in any case (VORMELAK_CASE=blind): a native path resolved without
// regard to the case of the 26 ASCII letters, component by component, as a
// case-preserving file system resolves it. A component that exists as spelt
// is taken; otherwise its directory is read and the first of its names in
// byte order that equals the component ignoring ASCII case is taken. What a
// directory holds is read once per call of the package's functions (until
// the host changes something): DosBeginCall starts a call afresh.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linux_host {

// The letters A to Z as a to z; every other byte as it is.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `a` and `b` differ at most in the case of the 26 ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// Whether the environment variable `variable` is `word` (lower case) in any
// case of its letters; false when it is unset or anything else.
bool SettingSpells(const char* variable, std::string_view word);

// Whether names are case-blind: VORMELAK_CASE is "blind" (in any case), read
// afresh on every call. Anything else, or nothing, means exact.
bool CaseBlind();

// When names are case-blind: `path` (native, absolute or relative to the
// working directory) spelt as on disk, its first `fixed` bytes (a drive's
// directory) kept as they are. A path that exists as spelt is not looked at
// further (one status read); "." and ".." stay as they are, and so does
// everything after a component that matches nothing. True when the spelling
// changed. errno is kept. May throw std::bad_alloc.
bool SpellAsOnDisk(std::string& path, std::size_t fixed = 0);

// The name of the directory `directory` that equals `name` ignoring ASCII
// case, the exact one first, else the first in byte order; false when there
// is none or the directory cannot be read. errno is kept.
bool SpellingIn(const std::string& directory, std::string_view name, std::string& found);

// DosBeginCall: a call of the package's functions starts; what was read of
// directories for the last one is let go.
void DosBeginCall();

}  // namespace linux_host
