// SPDX-License-Identifier: MIT
// Values as desktop entries hold them.
#include "host/linux/desktop/escapes.h"

namespace linux_host {

namespace {

// Converts values between their plain form and the escaped form in a desktop entry.
// EscapeEntryValue and EncodeEntryList share AppendEscaped, which escapes ';' for list items
// alone; DecodeEntryList first finds the items and then passes them to UnescapeEntryValue. Both
// directions must know the same escapes, or a value would change on its way through a file.
void AppendEscaped(std::string& out, std::string_view value, bool listItem) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case ' ':
                if (i == 0 || i + 1 == value.size()) out += "\\s";
                else out.push_back(c);
                break;
            case ';':
                if (listItem) out += "\\;";
                else out.push_back(c);
                break;
            default: out.push_back(c);
        }
    }
}

// The character an escape stands for, or 0 when it is not one of the format's.
char Unescaped(char c) {
    // 0 can serve as "no escape" because none of the escapes stands for a NUL.
    switch (c) {
        case 's': return ' ';
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case '\\': return '\\';
        default: return 0;
    }
}

}  // namespace

std::string EscapeEntryValue(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    AppendEscaped(out, value, false);
    return out;
}

std::string EncodeEntryList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        // The items "a;b" and "c" become "a\;b;c;". A single empty item becomes ";", which differs
        // from no items.
        AppendEscaped(out, item, true);
        out.push_back(';');
    }
    return out;
}

std::string UnescapeEntryValue(std::string_view written) {
    std::string out;
    out.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // A '\' at the very end has nothing to escape and is copied as it is.
        const char decoded = written[i] == '\\' && i + 1 < written.size() ? Unescaped(written[i + 1]) : 0;
        if (decoded != 0) {
            out.push_back(decoded);
            // Steps over the escaped character, so the second '\' of "\\n" can't begin a newline
            // escape.
            ++i;
        } else {
            out.push_back(written[i]);
        }
    }
    return out;
}

std::vector<std::string> DecodeEntryList(std::string_view written) {
    std::vector<std::string> items;
    std::string item;
    bool pending = false;  // an item has begun and not yet been ended by ';'
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        pending = true;
        if (c == ';') {
            items.push_back(UnescapeEntryValue(item));
            item.clear();
            // Lets "a;b" and "a;b;" both give two items, with no empty third.
            pending = false;
        } else if (c == '\\' && i + 1 < written.size() && written[i + 1] == ';') {
            // Resolved here because UnescapeEntryValue doesn't know "\;" and would keep the '\'.
            item.push_back(';');
            ++i;
        } else if (c == '\\' && i + 1 < written.size()) {
            // Kept whole, so that "\\;" is an escaped backslash before the separator.
            item.push_back(c);
            item.push_back(written[++i]);
        } else {
            item.push_back(c);
        }
    }
    if (pending) items.push_back(UnescapeEntryValue(item));
    return items;
}

}  // namespace linux_host
