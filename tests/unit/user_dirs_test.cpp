// SPDX-License-Identifier: MIT
// user-dirs.dirs: the desktop folder it names.
#include <gtest/gtest.h>

#include <string>

#include "host/linux/desktop/user_dirs.h"

namespace {

using linux_host::UserDirFromText;

// The key is passed as DESKTOP while the text holds XDG_DESKTOP_DIR, and rows with MY_ in front or
// an S behind check that the whole name must match.
TEST(UserDirs, TheDesktopFolder) {
    struct Case {
        std::string text;
        bool found;
        std::string folder;
    };
    // Two layers of escapes are at work: the literal a\\\"b\\\\c is a\"b\\c in the file's text and
    // must come out as a"b\c. A run of slashes after $HOME becomes one, and a slash at the end is
    // dropped.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", true, "/home/ann/Desktop"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", true,
         "/home/ann/Bureau"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"", true, "/srv/desk"},  // no final newline
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", true, "/home/ann"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", true, "/home/ann"},
        {"XDG_DESKTOP_DIR=\"$HOME//Desk top\"\n", true, "/home/ann/Desk top"},
        {"  XDG_DESKTOP_DIR=\"$HOME/D\"  # note\n", true, "/home/ann/D"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\\\\c\"\n", true, "/home/ann/a\"b\\c"},
        {"XDG_DESKTOP_DIR=\"/x\"\nXDG_DESKTOP_DIR=\"$HOME/y\"\n", true, "/home/ann/y"},  // the last one wins
        {"XDG_DESKTOP_DIR=\"/x\"\nXDG_DESKTOP_DIR=\"relative\"\n", true, "/x"},  // an invalid one is passed over
        {"", false, ""},
        {"XDG_DESKTOP_DIR=$HOME/Desktop\n", false, ""},    // not quoted
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\n", false, ""},  // not closed
        {"XDG_DESKTOP_DIR=\"Desktop\"\n", false, ""},
        {"XDG_DESKTOP_DIR=\"\\$HOME/Desktop\"\n", false, ""},  // an escaped '$' is no home
        {"XDG_DESKTOP_DIR=\"$HOMEX/a\"\n", false, ""},
        {"XDG_DESKTOP_DIR = \"/x\"\n", false, ""},
        {"XDG_DESKTOP_DIR=\"/x\" trailing\n", false, ""},
        {"MY_XDG_DESKTOP_DIR=\"/x\"\n", false, ""},
        {"XDG_DESKTOP_DIRS=\"/x\"\n", false, ""},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that a folder left by an earlier row cannot pass for this
        // one's result.
        std::string folder = "unchanged";
        EXPECT_EQ(UserDirFromText(c.text, "DESKTOP", "/home/ann", folder), c.found) << c.text;
        // A failed lookup must leave the caller's string untouched, neither cleared nor half
        // written.
        EXPECT_EQ(folder, c.found ? c.folder : "unchanged") << c.text;
    }
}

// With "/" as the home, plain joining of "/" and "/Desktop" would give "//Desktop".
TEST(UserDirs, AHomeWithATrailingSlash) {
    std::string folder;
    ASSERT_TRUE(UserDirFromText("XDG_DESKTOP_DIR=\"$HOME/Desktop\"", "DESKTOP", "/", folder));
    EXPECT_EQ(folder, "/Desktop");
}

}  // namespace
