// SPDX-License-Identifier: MIT
// The text of a desktop entry file as lines in groups.
#include "host/linux/desktop/entry_text.h"

#include <algorithm>

#include "host/linux/desktop/escapes.h"
#include "host/linux/base/text_lines.h"
#include "host/linux/base/utf8_text.h"

namespace linux_host {

namespace {

// Splits the text of a desktop entry into groups of lines and joins them again. ParseEntryText
// fills an EntryText that SetEntryValue may change and FormatEntryText writes out;
// IsDesktopEntryText and EntryTextValue scan the raw text instead, so they also answer for files
// the parser refuses. Lines hold values still escaped, and DecodedFields decodes them just before
// EntryTextIsValid hands them to the key rules.
constexpr std::string_view MainGroup = "Desktop Entry";
// The blank at the end belongs to the prefix, so that cutting it off "Desktop Action new" leaves
// "new".
constexpr std::string_view ActionPrefix = "Desktop Action ";

bool IsCommentOrBlank(std::string_view line) { return line.empty() || line[0] == '#'; }

// The name of a group header line ("[name]"), or false.
bool GroupName(std::string_view line, std::string_view& name) {
    // Three characters is the least that leaves a name between the brackets: "[]" is no header.
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    name = line.substr(1, line.size() - 2);
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7F && c != '[' && c != ']';
    });
}

// A "key=value" line: the key without the blanks before '=', the value
// without those after it.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    // The first '=' splits, so "Exec=env A=1 app" gives the value "env A=1 app". The key may come
    // out empty ("=x"); ParseEntryText refuses that through IsEntryKeyName.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return true;
}

// The first line that is no comment or blank line.
std::string_view FirstContentLine(std::string_view text) {
    for (std::string_view line : TextLines(text))
        if (!IsCommentOrBlank(line)) return line;
    // Empty text can't equal the main header, so IsDesktopEntryText gives false for it.
    return {};
}

}  // namespace

EntryText NewEntryText(EntryType type, std::string_view name) {
    EntryText entry;
    entry.groups.push_back({std::string(MainGroup), {}});
    // The order of these two calls is the order in the file. The name is escaped first because
    // SetEntryValue stores what it gets unchanged.
    SetEntryValue(entry.groups[0], "Type", EntryTypeName(type));
    SetEntryValue(entry.groups[0], "Name", EscapeEntryValue(name));
    return entry;
}

bool ParseEntryText(std::string_view text, EntryText& entry) {
    // Cleared before any check; after a false return it may hold the groups read so far.
    entry = {};
    if (text.find('\0') != std::string_view::npos || text.find('\r') != std::string_view::npos || !ValidUtf8(text))
        return false;
    for (std::string_view line : TextLines(text)) {
        // Also catches lines made up of blanks, which IsCommentOrBlank would not count as blank.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) return false;
        std::string_view name;
        if (GroupName(line, name)) {
            const bool first = entry.groups.empty();
            // One test for two rules: the first group must be the main one, and no later group may
            // be.
            if (first != (name == MainGroup)) return false;
            if (!first && !name.starts_with(ActionPrefix) && !name.starts_with("X-")) return false;
            // A bare prefix would give ActionNames an empty name.
            if (name.starts_with(ActionPrefix) && name.size() == ActionPrefix.size()) return false;
            for (const EntryGroup& g : entry.groups)
                if (g.name == name) return false;
            entry.groups.push_back({std::string(name), {}});
            continue;
        }
        if (IsCommentOrBlank(line)) {
            // An empty key marks a kept line, and its place among the keys is kept too.
            if (entry.groups.empty()) entry.head.emplace_back(line);
            else entry.groups.back().lines.push_back({{}, {}, std::string(line)});
            continue;
        }
        std::string_view key, value;
        // The test for a group comes first because the code below takes the last one.
        if (entry.groups.empty() || !KeyLine(line, key, value) || !IsEntryKeyName(key)) return false;
        EntryGroup& group = entry.groups.back();
        for (const EntryLine& l : group.lines)
            if (l.key == key) return false;
        group.lines.push_back({std::string(key), std::string(value), {}});
    }
    // A text of comments alone gets this far but has no main group.
    return !entry.groups.empty();
}

std::string FormatEntryText(const EntryText& entry) {
    std::string out;
    for (const std::string& line : entry.head) out += line + "\n";
    for (const EntryGroup& g : entry.groups) {
        out += "[" + g.name + "]\n";
        for (const EntryLine& l : g.lines) {
            if (l.key.empty()) out += l.text;
            else out += l.key + "=" + l.value;
            out.push_back('\n');
        }
    }
    return out;
}

bool IsDesktopEntryText(std::string_view text) {
    std::string_view first = FirstContentLine(text);
    if (first.ends_with('\r')) first.remove_suffix(1);  // a file with DOS line ends is one too
    return first == "[Desktop Entry]";
}

bool EntryTextValue(std::string_view text, std::string_view key, std::string& value) {
    if (!IsDesktopEntryText(text)) return false;
    bool inMain = false;
    for (std::string_view line : TextLines(text)) {
        std::string_view name;
        if (GroupName(line, name)) {
            // A second header ends the main group, so a Name in an action group is not taken for
            // the entry's own.
            if (inMain) return false;
            inMain = true;
            continue;
        }
        std::string_view k, v;
        // The key must match with its locale, as in "Name[de]"; if it occurs twice, the first one
        // wins.
        if (inMain && !IsCommentOrBlank(line) && KeyLine(line, k, v) && k == key) {
            value = UnescapeEntryValue(v);
            return true;
        }
    }
    return false;
}

void SetEntryValue(EntryGroup& group, std::string_view key, std::string_view written) {
    // Remembers the last key line, so that after Type, Name and a blank line a new key goes in at
    // index 2, ahead of the blank line that sets off the next group.
    std::size_t lastKey = 0;
    bool anyKey = false;
    for (std::size_t i = 0; i < group.lines.size(); ++i) {
        EntryLine& l = group.lines[i];
        if (l.key.empty()) continue;
        if (l.key == key) {
            l.value.assign(written);
            return;
        }
        lastKey = i;
        anyKey = true;
    }
    const auto at = anyKey ? group.lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1) : group.lines.begin();
    group.lines.insert(at, {std::string(key), std::string(written), {}});
}

std::vector<EntryField> DecodedFields(const EntryGroup& group) {
    std::vector<EntryField> fields;
    for (const EntryLine& l : group.lines) {
        if (l.key.empty()) continue;
        // Lists need their own decoder: the plain one would neither split at ';' nor decode "\;".
        if (IsListKey(l.key)) fields.push_back({l.key, DecodeEntryList(l.value)});
        else fields.push_back({l.key, {UnescapeEntryValue(l.value)}});
    }
    return fields;
}

std::vector<std::string> ActionNames(const EntryText& entry) {
    std::vector<std::string> names;
    for (const EntryGroup& g : entry.groups)
        if (std::string_view(g.name).starts_with(ActionPrefix)) names.push_back(g.name.substr(ActionPrefix.size()));
    return names;
}

bool EntryTextIsValid(const EntryText& entry, EntryType type, std::string_view fileName) {
    if (entry.groups.empty() || entry.groups[0].name != MainGroup) return false;
    // The action names go along so that the Actions key can be compared with the groups that
    // exist.
    if (!EntryFieldsAreValid(type, fileName, DecodedFields(entry.groups[0]), ActionNames(entry))) return false;
    for (const EntryGroup& g : entry.groups)
        if (std::string_view(g.name).starts_with(ActionPrefix) && !ActionFieldsAreValid(DecodedFields(g))) return false;
    return true;
}

}  // namespace linux_host
