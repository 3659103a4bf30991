// SPDX-License-Identifier: MIT
// The user's special folders from user-dirs.dirs.
#include "host/linux/desktop/user_dirs.h"

#include "host/linux/base/text_lines.h"

namespace linux_host {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The folder one line gives for `variable`, or false.
bool FolderOfLine(std::string_view line, std::string_view variable, std::string_view home, std::string& folder) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (line.substr(i, variable.size()) != variable) return false;
    i += variable.size();
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    std::string value;
    bool closed = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            closed = true;
            ++i;
            break;
        }
        if (c == '\\' && i + 1 < line.size() &&
            (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$' || line[i + 1] == '`')) {
            value.push_back(line[++i]);
            continue;
        }
        value.push_back(c);
    }
    if (!closed) return false;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && line[i] != '#') return false;

    // Only an unescaped "$HOME" at the start is the home folder; an escaped
    // '$' was taken literally above, so look at the line's own text.
    const std::size_t quote = line.find('"');
    const bool fromHome = line.substr(quote + 1, 5) == "$HOME" && value.starts_with("$HOME");
    if (fromHome) {
        std::string_view rest = std::string_view(value).substr(5);
        if (!rest.empty() && rest[0] != '/') return false;  // "$HOMEX" is no folder of the home
        while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
        if (home.empty()) return false;
        folder.assign(home);
        if (!rest.empty()) {
            if (folder.back() != '/') folder.push_back('/');
            folder.append(rest);
        }
        return true;
    }
    if (value.empty() || value[0] != '/') return false;
    folder = std::move(value);
    return true;
}

}  // namespace

bool UserDirFromText(std::string_view text, std::string_view name, std::string_view home, std::string& folder) {
    const std::string variable = "XDG_" + std::string(name) + "_DIR";
    bool found = false;
    for (const std::string_view line : TextLines(text)) {
        std::string candidate;
        if (FolderOfLine(line, variable, home, candidate)) {
            folder = std::move(candidate);
            found = true;
        }
    }
    return found;
}

}  // namespace linux_host
