// SPDX-License-Identifier: MIT
// Object classes: the built-in ones, then those recorded in the user's
// registry ($XDG_DATA_HOME/vormelak/classes, one "class module" line each, in
// the order recorded). The registry is changed under the shell's lock and
// replaced whole, so readers never see half of a change.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/linux/base/text_lines.h"
#include "host/linux/base/utf8_text.h"
#include "host/linux/desktop/desktop.h"
#include "host/linux/desktop/names.h"
#include "host/linux/desktop/store.h"
#include "host/linux/desktop/win_classes.h"

namespace linux_host {

namespace {

// The module text of the built-in classes.
constexpr std::string_view BuiltInModule = "VORMELAK";

// The longest class entry "class module" (with its NUL) that may be recorded.
constexpr std::size_t LongestClassEntry = 500;

constexpr const char* RegistryName = RegistryFileName;

// A name or module as a registry line can hold it: not empty, no blank, no
// control character, valid UTF-8.
bool IsClassText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return false;
    }
    return ValidUtf8(text);
}

bool Fits(std::string_view name, std::string_view module) {
    return name.size() + 1 + module.size() + 1 <= LongestClassEntry;
}

struct RecordedClass {
    std::string name;
    std::string module;
};

// One line of the registry; `line` is kept as it stands when it is no class
// (written by hand), so a rewrite loses nothing.
struct RegistryLine {
    std::string line;
    bool isClass;
    RecordedClass recorded;
};

std::vector<RegistryLine> ParseRegistry(std::string_view text) {
    std::vector<RegistryLine> lines;
    for (const std::string_view line : TextLines(text)) {
        const std::size_t blank = line.find(' ');
        RegistryLine parsed{std::string(line), false, {}};
        if (blank != std::string_view::npos) {
            const std::string_view name = line.substr(0, blank), module = line.substr(blank + 1);
            if (IsClassText(name) && IsClassText(module) && !IsBuiltInClass(name) && Fits(name, module)) {
                parsed.isClass = true;
                parsed.recorded = {std::string(name), std::string(module)};
                for (const RegistryLine& before : lines)
                    if (before.isClass && before.recorded.name == name) parsed.isClass = false;
            }
        }
        lines.push_back(std::move(parsed));
    }
    return lines;
}

std::string FormatRegistry(const std::vector<RegistryLine>& lines) {
    std::string text;
    for (const RegistryLine& l : lines) {
        text += l.isClass ? l.recorded.name + " " + l.recorded.module : l.line;
        text.push_back('\n');
    }
    return text;
}

// Changes the registry under the lock: `change` edits the lines and says
// whether anything is to be written.
template <typename Change>
bool ChangeRegistry(Change change) {
    UserFolders folders;
    if (!FindUserFolders(folders)) return false;
    const UniqueDescriptor shell = OpenShellFolder(folders);
    ShellLock lock;
    LockShell(shell.fd, lock);
    if (lock.state != LockState::Held) return false;
    std::string text;
    if (ReadFileAt(shell.fd, RegistryName, text) == ReadState::Refused) return false;
    std::vector<RegistryLine> lines = ParseRegistry(text);
    if (!change(lines)) return false;
    return WriteFileAt(shell.fd, RegistryName, FormatRegistry(lines), 0600, false, true);
}

// The recorded classes, in the order recorded, after those of `all`.
void AddRecordedClasses(std::vector<RecordedClass>& all) {
    UserFolders folders;
    std::string text;
    if (!FindUserFolders(folders)) return;
    const UniqueDescriptor shell = OpenFolder(folders.data + "/vormelak");
    if (!shell.IsOpen() || ReadFileAt(shell.fd, RegistryName, text) != ReadState::Read) return;
    for (RegistryLine& l : ParseRegistry(text))
        if (l.isClass) all.push_back(std::move(l.recorded));
}

// Built-in classes first, then the recorded ones, in the order recorded.
std::vector<RecordedClass> AllClasses() {
    std::vector<RecordedClass> all;
    for (std::string_view name : BuiltInClasses) all.push_back({std::string(name), std::string(BuiltInModule)});
    AddRecordedClasses(all);
    return all;
}

}  // namespace

bool IsRecordedClass(std::string_view name) {
    std::vector<RecordedClass> recorded;
    AddRecordedClasses(recorded);
    return std::any_of(recorded.begin(), recorded.end(),
                       [&](const RecordedClass& c) { return EqualNoCase(c.name, name); });
}

bool WinRegisterObjectClass(const char* className, const char* moduleName) {
    if (className == nullptr || moduleName == nullptr) return false;
    const std::string_view name = className, module = moduleName;
    if (!IsClassText(name) || !IsClassText(module) || IsBuiltInClass(name) || !Fits(name, module)) return false;
    return ChangeRegistry([&](std::vector<RegistryLine>& lines) {
        for (RegistryLine& l : lines) {
            if (l.isClass && l.recorded.name == name) {
                l.recorded.module = module;
                return true;
            }
        }
        lines.push_back({{}, true, {std::string(name), std::string(module)}});
        return true;
    });
}

bool WinDeregisterObjectClass(const char* className) {
    if (className == nullptr || IsBuiltInClass(className)) return false;
    const std::string_view name = className;
    return ChangeRegistry([&](std::vector<RegistryLine>& lines) {
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const RegistryLine& l) { return l.isClass && l.recorded.name == name; });
        if (found == lines.end()) return false;
        lines.erase(found);
        return true;
    });
}

bool WinEnumObjectClasses(OBJCLASS* buffer, std::uint32_t* size) {
    if (size == nullptr) return false;
    const std::vector<RecordedClass> all = AllClasses();
    auto needed = [&](std::size_t count) {
        std::size_t bytes = count * sizeof(OBJCLASS);
        for (std::size_t i = 0; i < count; ++i) bytes += all[i].name.size() + all[i].module.size() + 2;
        return bytes;
    };
    if (buffer == nullptr) {
        *size = static_cast<std::uint32_t>(needed(all.size()));
        return true;
    }
    // The classes that fit: a class recorded since the size was asked for
    // may not, and is then left out rather than failing the listing.
    std::size_t count = all.size();
    while (count > 0 && needed(count) > *size) --count;
    if (count == 0) return false;
    char* text = reinterpret_cast<char*>(buffer) + count * sizeof(OBJCLASS);
    auto put = [&](const std::string& s) {
        std::memcpy(text, s.c_str(), s.size() + 1);
        const char* at = text;
        text += s.size() + 1;
        return at;
    };
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i].pNext = i + 1 < count ? &buffer[i + 1] : nullptr;
        buffer[i].pszClassName = put(all[i].name);
        buffer[i].pszModName = put(all[i].module);
    }
    *size = static_cast<std::uint32_t>(needed(count));
    return true;
}

}  // namespace linux_host
