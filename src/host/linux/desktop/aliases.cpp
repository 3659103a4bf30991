// SPDX-License-Identifier: MIT
// Aliases: their lines, the table of both files, and the reading of them.
#include "host/linux/desktop/aliases.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/base/text_lines.h"
#include "host/linux/base/trace.h"
#include "host/linux/base/utf8_text.h"
#include "host/linux/desktop/keys.h"
#include "host/linux/desktop/names.h"

namespace linux_host {

// ---- the lines ----

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The line without its comment, which a '#' at its start or after a blank begins.
std::string_view WithoutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
    return line;
}

bool KindOf(std::string_view word, AliasKind& kind) {
    constexpr std::pair<std::string_view, AliasKind> Kinds[] = {{"class", AliasKind::Class},
                                                                {"place", AliasKind::Place},
                                                                {"key", AliasKind::Key},
                                                                {"program", AliasKind::Program},
                                                                {"arguments", AliasKind::Arguments}};
    for (const auto& [written, k] : Kinds) {
        if (EqualNoCase(word, written)) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Why `name` cannot be a setup key an alias gives a meaning to: it must be a
// key a setup string may hold, with no meaning of its own (a key of the
// format, TITLE, OBJECTID, an X- key); null when it can be.
const char* SetupNameFault(std::string_view name) {
    const bool keyBytes = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!keyBytes) return "a key's name is not of A-Z a-z 0-9 -";
    std::string written;
    if (!SetupKeyName(name, written) || !written.starts_with(KeptKeyPrefix) || written == ObjectIdKey)
        return "names a key that has a meaning of its own";
    return nullptr;
}

// Why `key` cannot be what a key alias gives (a key of the format, in its
// case, or an X- key that is not the library's); null when it can, with the
// key as entries hold it in `written`. Exec is only ever made by program and
// arguments lines, which quote what they are given.
const char* TargetKeyFault(std::string_view key, std::string& written) {
    if (!SetupKeyName(key, written) || written.starts_with(KeptKeyPrefix))
        return "the key is neither one of the desktop-entry format nor an X- key";
    if (written == "Exec") return "Exec is set by program and arguments lines";
    return nullptr;
}

}  // namespace

AliasLine ParseAliasLine(std::string_view line, Alias& alias, const char*& why) {
    const auto ignored = [&](const char* reason) {
        why = reason;
        return AliasLine::Ignored;
    };
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trimmed(WithoutComment(line));
    if (line.empty()) return AliasLine::Empty;
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) return ignored("holds a control character");
    }
    if (!ValidUtf8(line)) return ignored("is not UTF-8");
    const std::size_t blank = line.find_first_of(" \t");
    AliasKind kind;
    if (blank == std::string_view::npos || !KindOf(line.substr(0, blank), kind)) return ignored("not of a known form");
    const std::string_view rest = Trimmed(line.substr(blank));
    alias = Alias{};
    alias.kind = kind;

    if (kind == AliasKind::Program || kind == AliasKind::Arguments) {
        if (rest.find_first_of(" \t=") != std::string_view::npos) return ignored("not of a known form");
        if (const char* fault = SetupNameFault(rest)) return ignored(fault);
        alias.name = rest;
        return AliasLine::Alias;
    }

    // NAME = TARGET, where a place's name is an identifier, which may hold
    // blanks and '='.
    const bool identifier = kind == AliasKind::Place && rest.starts_with('<');
    std::size_t end = identifier ? rest.find('>') : rest.find('=');
    if (end == std::string_view::npos) return ignored("not of a known form");
    if (identifier) ++end;
    const std::string_view name = Trimmed(rest.substr(0, end));
    const std::string_view after = Trimmed(rest.substr(end));
    if (name.empty() || !after.starts_with('=')) return ignored("not of a known form");
    const std::string_view target = Trimmed(after.substr(1));
    if (target.empty()) return ignored("not of a known form");
    if (!identifier && name.find_first_of(" \t") != std::string_view::npos) return ignored("not of a known form");
    alias.name = name;

    switch (kind) {
        case AliasKind::Class: {
            if (BuiltInClassNoCase(name) != nullptr) return ignored("names a built-in class");
            const std::string_view* builtIn = BuiltInClassNoCase(target);
            if (builtIn == nullptr) return ignored("a class is taken as Application, Link or Folder");
            alias.target = *builtIn;
            return AliasLine::Alias;
        }
        case AliasKind::Place:
            if (!IsObjectIdentifier(name)) return ignored("a place's name is not an identifier <NAME>");
            if (EqualNoCase(name, "<DESKTOP>") || EqualNoCase(name, "<APPLICATIONS>"))
                return ignored("names <DESKTOP> or <APPLICATIONS>");
            if (target.starts_with('<') && !IsObjectIdentifier(target))
                return ignored("the place is neither an identifier nor a folder");
            // The two places of the host are named in its own case.
            alias.target = EqualNoCase(target, "<DESKTOP>")        ? "<DESKTOP>"
                           : EqualNoCase(target, "<APPLICATIONS>") ? "<APPLICATIONS>"
                                                                   : std::string(target);
            return AliasLine::Alias;
        default:
            if (const char* fault = SetupNameFault(name)) return ignored(fault);
            if (const char* fault = TargetKeyFault(target, alias.target)) return ignored(fault);
            return AliasLine::Alias;
    }
}

// ---- the table ----

namespace {

// The set of names an alias of `kind` belongs to: a setup key is one name
// whether a key, program or arguments line gives it a meaning.
AliasKind NameSet(AliasKind kind) {
    return kind == AliasKind::Program || kind == AliasKind::Arguments ? AliasKind::Key : kind;
}

}  // namespace

const Alias* FindAlias(const Aliases& aliases, AliasKind kind, std::string_view name) {
    for (const Alias& a : aliases.entries)
        if (NameSet(a.kind) == NameSet(kind) && EqualNoCase(a.name, name)) return &a;
    return nullptr;
}

void AddAliasText(const std::string& file, std::string_view text, Aliases& aliases,
                  std::vector<IgnoredAliasLine>& ignored) {
    const std::size_t earlier = aliases.entries.size();
    std::size_t number = 0;
    for (const std::string_view line : TextLines(text)) {
        ++number;
        Alias alias;
        const char* why = nullptr;
        const AliasLine parsed = ParseAliasLine(line, alias, why);
        if (parsed == AliasLine::Empty) continue;
        if (parsed == AliasLine::Ignored) {
            ignored.push_back({file, number, why});
            continue;
        }
        alias.file = file;
        alias.line = number;
        const Alias* given = FindAlias(aliases, alias.kind, alias.name);
        if (given == nullptr) aliases.entries.push_back(std::move(alias));
        else if (static_cast<std::size_t>(given - aliases.entries.data()) >= earlier)
            ignored.push_back({file, number, "names what an earlier line names"});
    }
}

void DropChainedPlaces(Aliases& aliases, std::vector<IgnoredAliasLine>& ignored) {
    // Judged on the whole table first, so that both aliases of a loop go.
    std::vector<bool> chained(aliases.entries.size(), false);
    for (std::size_t i = 0; i < aliases.entries.size(); ++i) {
        const Alias& a = aliases.entries[i];
        chained[i] = a.kind == AliasKind::Place && IsObjectIdentifier(a.target) &&
                     FindAlias(aliases, AliasKind::Place, a.target) != nullptr;
    }
    std::vector<Alias> kept;
    for (std::size_t i = 0; i < aliases.entries.size(); ++i) {
        if (!chained[i]) kept.push_back(std::move(aliases.entries[i]));
        else
            ignored.push_back({aliases.entries[i].file, aliases.entries[i].line,
                               "its place is another place alias's name, which is never followed"});
    }
    aliases.entries = std::move(kept);
}

std::string AliasedPlace(const Aliases& aliases, const std::string& text) {
    if (!IsObjectIdentifier(text)) return text;
    const Alias* alias = FindAlias(aliases, AliasKind::Place, text);
    return alias != nullptr ? alias->target : text;
}

// ---- the reading ----

std::string UserAliasFile(const UserFolders& folders) { return JoinPath(folders.config, "vormelak/aliases"); }

std::string SystemAliasFile() {
    const char* setting = std::getenv("VORMELAK_SYSTEM_ALIASES");
    return setting != nullptr && *setting != 0 ? setting : "/etc/vormelak/aliases";
}

void ReadAliasFile(const std::string& path, Aliases& aliases, std::vector<IgnoredAliasLine>& ignored) {
    struct stat st;
    const UniqueDescriptor file(OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY, st));
    if (!file.IsOpen()) return;
    std::string text(LargestAliasFile + 1, '\0');
    const ssize_t got = ReadExactly(file.fd, text.data(), text.size());
    if (got < 0) return;
    text.resize(static_cast<std::size_t>(got));
    // A file longer than the bound: its lines that end within it.
    const bool cut = text.size() > LargestAliasFile;
    if (cut) text.erase(text.rfind('\n', LargestAliasFile - 1) + 1);
    AddAliasText(path, text, aliases, ignored);
    if (cut)
        ignored.push_back(
            {path, TextLines(text).size() + 1, "past the first 64 KiB of the file, as are the lines after it"});
}

Aliases ReadAliases(const std::string& user, const std::string& system) {
    Aliases aliases;
    std::vector<IgnoredAliasLine> ignored;
    if (!user.empty()) ReadAliasFile(user, aliases, ignored);
    if (!system.empty()) ReadAliasFile(system, aliases, ignored);
    DropChainedPlaces(aliases, ignored);
    for (const IgnoredAliasLine& l : ignored) TraceIgnoredLine(l.file.c_str(), l.line, l.why);
    return aliases;
}

namespace {

// An alias file as a use saw it: its name, and its status when it had one.
struct SeenFile {
    std::string path;
    bool present = false;
    struct stat status {};
};

SeenFile Seen(const std::string& path) {
    SeenFile seen;
    seen.path = path;
    seen.present = !path.empty() && Sys.fstatat(AT_FDCWD, path.c_str(), &seen.status, 0) == 0;
    return seen;
}

bool SameAsSeen(const SeenFile& seen, const std::string& path) {
    const SeenFile now = Seen(path);
    if (now.path != seen.path || now.present != seen.present) return false;
    return !now.present || SameFileStatus(now.status, seen.status);
}

// The table of the call under way on this thread, with what it was read from.
struct KeptAliases {
    bool loaded = false;
    SeenFile files[2];
    Aliases aliases;
};
thread_local KeptAliases kept;

}  // namespace

const Aliases& CallAliases() {
    UserFolders folders;
    const std::string paths[2] = {FindUserFolders(folders) ? UserAliasFile(folders) : std::string(), SystemAliasFile()};
    if (kept.loaded && SameAsSeen(kept.files[0], paths[0]) && SameAsSeen(kept.files[1], paths[1])) return kept.aliases;
    kept = KeptAliases{};
    for (std::size_t i = 0; i < 2; ++i) kept.files[i] = Seen(paths[i]);
    if (kept.files[0].present || kept.files[1].present)
        kept.aliases = ReadAliases(kept.files[0].present ? paths[0] : std::string(),
                                   kept.files[1].present ? paths[1] : std::string());
    kept.loaded = true;
    return kept.aliases;
}

void ForgetAliases() noexcept { kept = KeptAliases{}; }

}  // namespace linux_host
