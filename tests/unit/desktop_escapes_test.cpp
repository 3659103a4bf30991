// SPDX-License-Identifier: MIT
// Values as desktop entries hold them: written, then read back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/linux/desktop/escapes.h"

namespace {

using namespace linux_host;

// Each case goes through three checks: the exact written text, the absence of a raw newline in it,
// and the way back through UnescapeEntryValue. The newline check matters because an entry holds
// one key per line, so a value such as the last case could otherwise start a group of its own.
TEST(EntryEscapes, ValuesAreWrittenSoNoneAddsALine) {
    struct Case {
        std::string value;
        std::string written;
    };
    // A blank becomes "\s" at either end of the value but stays as it is inside, as "in side"
    // shows. The value C:\x\n holds a backslash and the letter n, not a newline, so its
    // backslashes are doubled to keep the two apart when read.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"two\nlines", "two\\nlines"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"back\\slash", "back\\\\slash"},
        {"C:\\x\\n", "C:\\\\x\\\\n"},
        {" lead", "\\slead"},
        {"trail ", "trail\\s"},
        {" ", "\\s"},
        {"in side", "in side"},
        {"a;b=c[d]\"e'", "a;b=c[d]\"e'"},  // ';' is only escaped in lists
        {"\xc3\xa4\xe2\x82\xac", "\xc3\xa4\xe2\x82\xac"},
        {"\n[Desktop Entry]\nExec=rm", "\\n[Desktop Entry]\\nExec=rm"},
    };
    for (const Case& c : cases) {
        const std::string written = EscapeEntryValue(c.value);
        EXPECT_EQ(written, c.written) << c.value;
        EXPECT_EQ(written.find('\n'), std::string::npos);
        EXPECT_EQ(UnescapeEntryValue(written), c.value) << c.value;
    }
}

TEST(EntryEscapes, UnknownEscapesStayAsTheyAre) {
    EXPECT_EQ(UnescapeEntryValue("a\\qb\\"), "a\\qb\\");
    // The two backslashes are consumed as one pair, so the n after them is plain text and no
    // newline comes out.
    EXPECT_EQ(UnescapeEntryValue("\\\\n"), "\\n");
    EXPECT_EQ(UnescapeEntryValue("\\s\\s"), "  ");
}

TEST(EntryEscapes, ListsRoundTrip) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {"Utility", "TextEditor"}, {"a;b", "c\\", "d"}, {" x ", "y"}, {"", "z"}, {"multi\nline"},
    };
    for (const auto& items : lists) {
        const std::string written = EncodeEntryList(items);
        // An empty list has no final separator to look at, and back() on an empty string would be
        // undefined.
        if (!items.empty()) {
            EXPECT_EQ(written.back(), ';');
        }
        EXPECT_EQ(DecodeEntryList(written), items) << written;
    }
    EXPECT_EQ(EncodeEntryList({"Utility", "TextEditor"}), "Utility;TextEditor;");
    EXPECT_EQ(EncodeEntryList({"a;b"}), "a\\;b;");
}

TEST(EntryEscapes, ListsReadAsWrittenByOthers) {
    using L = std::vector<std::string>;
    EXPECT_EQ(DecodeEntryList("a;b"), (L{"a", "b"}));  // no final ';'
    EXPECT_EQ(DecodeEntryList("a;;b;"), (L{"a", "", "b"}));
    EXPECT_EQ(DecodeEntryList(""), L{});
    EXPECT_EQ(DecodeEntryList(";"), (L{""}));
    EXPECT_EQ(DecodeEntryList("a\\\\;b;"), (L{"a\\", "b"}));  // an escaped '\' before the separator
    EXPECT_EQ(DecodeEntryList("a\\;b;"), (L{"a;b"}));
}

}  // namespace
