// SPDX-License-Identifier: MIT
// Desktop entry files read into groups and written back.
#include <gtest/gtest.h>

#include <string>

#include "host/linux/desktop/entry_text.h"

namespace {

using namespace linux_host;

// Feeds desktop entry texts to the parser and compares what comes out as groups, values, validity
// and text. ParseEntryText fills an EntryText, SetEntryValue edits one of its groups,
// FormatEntryText turns it back into text, and EntryTextIsValid judges it separately, so a text
// can parse and still be invalid. IsDesktopEntryText and EntryTextValue work straight on the text
// and need no parsed entry. No state is shared between the tests.
TEST(EntryText, WhatIsKeptIsWrittenBackByteForByte) {
    const std::string text =
        "# made by hand\n"
        "\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Editor\n"
        "# a comment inside\n"
        "Exec=nano\n"
        "Actions=new;\n"
        "\n"
        "[Desktop Action new]\n"
        "Name=New\n"
        "Exec=nano --new\n"
        "[X-Other]\n"
        "k=v\n";
    EntryText entry;
    ASSERT_TRUE(ParseEntryText(text, entry));
    // The comment line and the blank line before the first group header.
    EXPECT_EQ(entry.head.size(), 2u);
    ASSERT_EQ(entry.groups.size(), 3u);
    EXPECT_EQ(ActionNames(entry), std::vector<std::string>{"new"});
    EXPECT_EQ(FormatEntryText(entry), text);
    EXPECT_TRUE(EntryTextIsValid(entry, EntryType::Application, "e.desktop"));

    // A replaced key keeps its place, while a new key goes after the group's last key and before
    // the blank line that separates the next group.
    SetEntryValue(entry.groups[0], "Exec", "vi");
    SetEntryValue(entry.groups[0], "Comment", "added");
    const std::string changed = FormatEntryText(entry);
    EXPECT_NE(changed.find("Exec=vi\nActions=new;\nComment=added\n\n[Desktop Action new]"), std::string::npos)
        << changed;
}

TEST(EntryText, FilesThatAreNotRewritten) {
    // The explicit length 23 is 16 bytes of header line, 6 of Name=a and the NUL itself; without
    // it the string would end before the NUL and the case would hold none.
    const std::string cases[] = {
        "",
        "Type=Application\n",                                    // a key before any group
        "[Other]\nName=x\n",                                     // the first group is not the entry
        "[Desktop Entry]\nName=a\nName=b\n",                     // a key twice
        "[Desktop Entry]\r\nName=a\r\n",                         // carriage returns
        "[Desktop Entry]\n  Name=a\n",                           // a line starting with a blank
        "[Desktop Entry]\njust words\n",                         // no '='
        "[Desktop Entry]\nBad Key=1\n",                          // key characters
        "[Desktop Entry]\nName=\xff\n",                          // not UTF-8
        std::string("[Desktop Entry]\nName=a\0b\n", 23),         // a NUL
        "[Desktop Entry]\nName=a\n[Desktop Entry]\nName=b\n",    // a group twice
        "[Desktop Entry]\nName=a\n[Unknown]\nk=v\n",             // a group of no known kind
        "[Desktop Entry]\nName=a\n[Desktop Action ]\nName=b\n",  // an action without a name
        "[Desktop Entry\nName=a\n",
    };
    for (const std::string& text : cases) {
        EntryText entry;
        EXPECT_FALSE(ParseEntryText(text, entry)) << text;
    }
}

TEST(EntryText, WhatCountsAsAnEntryAtAll) {
    EXPECT_TRUE(IsDesktopEntryText("[Desktop Entry]\nName=x\n"));
    EXPECT_TRUE(IsDesktopEntryText("# c\n\n[Desktop Entry]\r\n"));  // looser than a rewrite
    EXPECT_FALSE(IsDesktopEntryText("root:x:0:0:root:/root:/bin/bash\n"));
    EXPECT_FALSE(IsDesktopEntryText(""));
    EXPECT_FALSE(IsDesktopEntryText("[X-Group]\n[Desktop Entry]\n"));

    std::string value;
    ASSERT_TRUE(
        EntryTextValue("[Desktop Entry]\nX-Vormelak-ObjectId = <A>\nName=a\\nb\n", "X-Vormelak-ObjectId", value));
    // The blanks around '=' are not part of the value.
    EXPECT_EQ(value, "<A>");
    ASSERT_TRUE(EntryTextValue("[Desktop Entry]\nName=a\\nb\n", "Name", value));
    // The text holds a backslash and an n, which are decoded into one newline.
    EXPECT_EQ(value, "a\nb");
    // Only the entry's own group is searched, not the action's.
    EXPECT_FALSE(EntryTextValue("[Desktop Entry]\nName=a\n[Desktop Action x]\nExec=y\n", "Exec", value));
    EXPECT_FALSE(EntryTextValue("Name=a\n", "Name", value));
}

TEST(EntryText, NewEntriesAndDecodedFields) {
    EntryText entry = NewEntryText(EntryType::Link, " two\nlines ");
    SetEntryValue(entry.groups[0], "URL", "https://example.org/");
    // The value is given in its written form, so its backslash is stored as it is, unlike the name
    // given to NewEntryText, which is escaped.
    SetEntryValue(entry.groups[0], "Keywords", "a\\;b;c;");
    EXPECT_EQ(FormatEntryText(entry),
              "[Desktop Entry]\nType=Link\nName=\\stwo\\nlines\\s\nURL=https://example.org/\nKeywords=a\\;b;c;\n");
    const std::vector<EntryField> fields = DecodedFields(entry.groups[0]);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1].items, std::vector<std::string>{" two\nlines "});
    // An escaped semicolon stays inside its item, and the semicolon at the end adds no empty item.
    EXPECT_EQ(fields[3].items, (std::vector<std::string>{"a;b", "c"}));
    EXPECT_TRUE(EntryTextIsValid(entry, EntryType::Link, "l.desktop"));
    EXPECT_FALSE(EntryTextIsValid(entry, EntryType::Application, "l.desktop"));
}

TEST(EntryText, ActionGroupsAreChecked) {
    EntryText entry;
    ASSERT_TRUE(
        ParseEntryText("[Desktop Entry]\nType=Application\nName=a\nActions=x;\n[Desktop Action x]\nExec=y\n", entry));
    EXPECT_FALSE(EntryTextIsValid(entry, EntryType::Application, "a.desktop"));  // the action has no Name
}

}  // namespace
