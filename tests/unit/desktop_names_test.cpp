// SPDX-License-Identifier: MIT
// Names of desktop objects: identifiers, entry files, folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/linux/desktop/names.h"

namespace {

using namespace linux_host;

// An identifier is '<', at least one byte, then '>', with no further bracket in between. Bytes
// outside ASCII pass. Nothing is trimmed, so the leading blank in " <a>" fails.
TEST(ObjectNames, Identifiers) {
    for (const std::string id : {"<MY_EDITOR>", "<a>", "<x y>", "<\xc3\xa4>"})
        EXPECT_TRUE(IsObjectIdentifier(id)) << id;
    for (const std::string id : {"", "<>", "MY_EDITOR", "<MY", "MY>", "<a<b>", "<a>b>", " <a>"})
        EXPECT_FALSE(IsObjectIdentifier(id)) << id;
}

// A valid identifier gives the file name without its brackets; anything else, such as "not an id",
// falls back to the title. Replacement works on bytes, so the two bytes of "\xc3\xa4" become two
// '_'.
TEST(ObjectNames, EntryFilesFromTheIdentifierElseTheTitle) {
    struct Case {
        std::string id, title, file;
    };
    // The suffix ".desktop" takes 8 bytes: 247 + 8 = 255 still fits, 248 + 8 = 256 gives the empty
    // string, as does having neither identifier nor title.
    const Case cases[] = {
        {"<MY_EDITOR>", "My Editor", "MY_EDITOR.desktop"},
        {"", "My Editor", "My_Editor.desktop"},
        {"", "../x", ".._x.desktop"},
        {"", "/etc/passwd", "_etc_passwd.desktop"},
        {"<../../etc>", "t", ".._.._etc.desktop"},
        {"", "a\\b\nc", "a_b_c.desktop"},
        {"", "\xc3\xa4-1.0_x", "__-1.0_x.desktop"},
        {"not an id", "Title", "Title.desktop"},
        {"", std::string(247, 'a'), std::string(247, 'a') + ".desktop"},
        {"", std::string(248, 'a'), ""},  // longer than a file name
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::string file = EntryFileName(c.id, c.title);
        EXPECT_EQ(file, c.file) << c.id << " " << c.title;
        // A '/' left in the name would put the entry file into another folder.
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
}

TEST(ObjectNames, FolderTitles) {
    struct Case {
        std::string title, folder;  // "" when refused
    };
    // Unlike entry files, folder titles keep blanks and UTF-8 bytes, and a backslash or control
    // byte refuses the title instead of becoming '_'. Only the whole titles "." and ".." are
    // refused; "..." passes.
    const Case cases[] = {
        {"Stuff", "Stuff"},
        {"My Folder", "My Folder"},
        {".hidden", ".hidden"},
        {"...", "..."},
        {"\xc3\xa4", "\xc3\xa4"},
        {std::string(255, 'f'), std::string(255, 'f')},
        // Each '/' becomes '_', so that no title leaves its location.
        {"Backup/Restore", "Backup_Restore"},
        {"a/b/c", "a_b_c"},
        {"/", "_"},
        {"../x", ".._x"},
        {"/..", "_.."},
        {"./", "._"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"a\\b", ""},
        {"a\nb", ""},
        {"a\tb", ""},
        {"a\x7f", ""},
        {std::string("a\0b", 3), ""},
        {std::string(256, 'f'), ""},
        {std::string(255, '/'), std::string(255, '_')},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderDirectoryName(c.title), c.folder) << c.title;
}

// At least two parts must stand before ".desktop", so "App.desktop" fails. An empty part, a part
// starting with a digit or a blank inside one fails too.
TEST(ObjectNames, ReverseDnsFileNames) {
    for (const std::string f : {"org.example.App.desktop", "org.foo.desktop", "a_b.c-d.desktop"})
        EXPECT_TRUE(IsReverseDnsFileName(f)) << f;
    for (const std::string f : {"App.desktop", "org..App.desktop", "org.1a.desktop", ".org.a.desktop",
                                "org.a.desktop.x", "org.a b.desktop", ".desktop"})
        EXPECT_FALSE(IsReverseDnsFileName(f)) << f;
}

}  // namespace
