// SPDX-License-Identifier: MIT
// The names of desktop objects.
#include "host/linux/desktop/names.h"

#include <algorithm>
#include <iterator>

namespace linux_host {

namespace {

// Maps class names and identifiers to entry types and places, and derives from titles and
// identifiers the names of files and folders. EntryFileName and FolderDirectoryName refuse by
// returning an empty string, so a caller has to test for that before using the result.
// IsReverseDnsFileName judges a finished file name, suffix included, as EntryFieldsAreValid hands
// it over.
constexpr std::size_t LongestFileName = 255;
constexpr std::string_view EntrySuffix = ".desktop";

bool IsNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

bool BuiltInClassType(std::string_view name, EntryType& type) {
    // Paired with BuiltInClasses by position, so both have to change together; Folder is the one
    // whose type has another name.
    constexpr EntryType Types[] = {EntryType::Application, EntryType::Link, EntryType::Directory};
    for (std::size_t i = 0; i < std::size(BuiltInClasses); ++i) {
        if (name == BuiltInClasses[i]) {
            type = Types[i];
            return true;
        }
    }
    return false;
}

bool IsBuiltInClass(std::string_view name) {
    EntryType type;
    return BuiltInClassType(name, type);
}

const std::string_view* BuiltInClassNoCase(std::string_view name) {
    for (const std::string_view& c : BuiltInClasses)
        if (EqualNoCase(c, name)) return &c;
    return nullptr;
}

bool IsObjectIdentifier(std::string_view text) {
    if (text.size() < 3 || text.front() != '<' || text.back() != '>') return false;
    // No bracket may stand inside, so "<<a>>" is refused.
    return text.substr(1, text.size() - 2).find_first_of("<>") == std::string_view::npos;
}

UserPlace UserPlaceOf(std::string_view identifier) {
    if (identifier == "<DESKTOP>") return UserPlace::Desktop;
    if (identifier == "<APPLICATIONS>") return UserPlace::Applications;
    return UserPlace::None;
}

std::string EntryFileName(std::string_view identifier, std::string_view title) {
    const std::string_view base = IsObjectIdentifier(identifier) ? identifier.substr(1, identifier.size() - 2) : title;
    // The suffix takes 8 bytes, which leaves 247 for the base.
    if (base.empty() || base.size() + EntrySuffix.size() > LongestFileName) return {};
    std::string name;
    name.reserve(base.size() + EntrySuffix.size());
    // Goes byte by byte, so the length checked above stays the same and a two-byte UTF-8 character
    // becomes "__". Different titles can give one name: "a b" and "a_b" both give "a_b.desktop".
    for (char c : base) name.push_back(IsNameByte(c) ? c : '_');
    name += EntrySuffix;
    return name;
}

std::string FolderDirectoryName(std::string_view title) {
    std::string name(title);
    std::replace(name.begin(), name.end(), '/', '_');
    // Tested after the replacement, so the title "/" gives the folder "_".
    if (name.empty() || name == "." || name == ".." || name.size() > LongestFileName) return {};
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || b < 0x20 || b == 0x7F) return {};
    }
    return name;
}

bool IsReverseDnsFileName(std::string_view fileName) {
    if (fileName.size() <= EntrySuffix.size() || !fileName.ends_with(EntrySuffix)) return false;
    const std::string_view name = fileName.substr(0, fileName.size() - EntrySuffix.size());
    // At least two elements; each of A-Z a-z 0-9 _ -, not empty, not starting with a digit.
    std::size_t elements = 0;
    std::size_t start = 0;
    // With <= an empty last element is still seen: for "org." start reaches 4, the size, and the
    // empty element is refused.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view element = name.substr(start, end - start);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
        for (char c : element)
            if (!IsNameByte(c) || c == '.') return false;
        ++elements;
        start = end + 1;
    }
    return elements >= 2 && name.size() <= 255;
}

}  // namespace linux_host
