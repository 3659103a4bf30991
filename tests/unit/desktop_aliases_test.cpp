// SPDX-License-Identifier: MIT
// Alias files: the lines that give an alias and those ignored, the table of
// the user's and the system's file (the user's line wins), chains and loops
// of places, and the reading (bounded, regular files only).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/linux/desktop/aliases.h"
#include "support/scratch.h"

namespace {

using namespace linux_host;

const char* KindName(AliasKind kind) {
    switch (kind) {
        case AliasKind::Class: return "class";
        case AliasKind::Place: return "place";
        case AliasKind::Key: return "key";
        case AliasKind::Program: return "program";
        case AliasKind::Arguments: return "arguments";
    }
    return "?";
}

// An alias as "kind name=target".
std::string Show(const Alias& a) { return std::string(KindName(a.kind)) + " " + a.name + "=" + a.target; }

std::string Show(const Aliases& aliases) {
    std::string out;
    for (const Alias& a : aliases.entries) out += (out.empty() ? "" : "; ") + Show(a);
    return out;
}

TEST(AliasLines, WhatEachLineGives) {
    struct Case {
        std::string line;
        std::string alias;  // "" for a line that holds none, "-" for one ignored
    };
    const Case cases[] = {
        {"", ""},
        {"   \t ", ""},
        {"# a comment", ""},
        {"   # indented", ""},
        {"class OldFolder = Folder", "class OldFolder=Folder"},
        {"class OldProgram=Application", "class OldProgram=Application"},
        {"CLASS OldLink = link", "class OldLink=Link"},  // the class in its own case
        {"class OldFolder = Folder # the group", "class OldFolder=Folder"},
        {"class OldFolder = Folder\r", "class OldFolder=Folder"},
        {"\tclass  OldFolder\t=\tFolder  ", "class OldFolder=Folder"},
        {"place <OLD_DESKTOP> = <DESKTOP>", "place <OLD_DESKTOP>=<DESKTOP>"},
        {"place <OLD_DESKTOP> = <desktop>", "place <OLD_DESKTOP>=<DESKTOP>"},
        {"place <OLD_APPS> = <Applications>", "place <OLD_APPS>=<APPLICATIONS>"},
        {"place <OLD GROUP=1> = <MY_GROUP>", "place <OLD GROUP=1>=<MY_GROUP>"},  // blanks and '=' in an identifier
        {"place <OLD_TOOLS> = /opt/tools", "place <OLD_TOOLS>=/opt/tools"},
        {"place <OLD_TOOLS> = C:\\tools dir", "place <OLD_TOOLS>=C:\\tools dir"},
        {"place <OLD_TOOLS> = /opt/a#b", "place <OLD_TOOLS>=/opt/a#b"},  // '#' in a word is no comment
        {"key STARTDIR = Path", "key STARTDIR=Path"},
        {"key startdir = path", "key startdir=Path"},  // the key as entries hold it
        {"key ICONFILE = Icon", "key ICONFILE=Icon"},
        {"key OLDTAG = X-Old-Tag", "key OLDTAG=X-Old-Tag"},
        {"program EXENAME", "program EXENAME="},
        {"arguments PARAMS", "arguments PARAMS="},
        {"Arguments params", "arguments params="},

        {"classOldFolder = Folder", "-"},
        {"class", "-"},
        {"folder OldFolder = Folder", "-"},
        {"class OldFolder", "-"},
        {"class OldFolder =", "-"},
        {"class = Folder", "-"},
        {"class Old Folder = Folder", "-"},
        {"class OldFolder = Shelf", "-"},     // not a built-in class
        {"class OldFolder = OldGroup", "-"},  // a class taken as another alias: never followed
        {"class Folder = Application", "-"},  // a built-in class keeps its meaning
        {"class folder = Application", "-"},
        {"place OLD_DESKTOP = <DESKTOP>", "-"},
        {"place <OLD_DESKTOP> <DESKTOP>", "-"},
        {"place <OLD_DESKTOP = <DESKTOP>", "-"},
        {"place <> = <DESKTOP>", "-"},
        {"place <DESKTOP> = /tmp", "-"},  // the host's places keep their meaning
        {"place <applications> = /tmp", "-"},
        {"place <OLD_DESKTOP> = <DESK", "-"},
        {"key STARTDIR", "-"},
        {"key STARTDIR = ", "-"},
        {"key START DIR = Path", "-"},
        {"key START_DIR = Path", "-"},  // not a key a setup string may hold
        {"key STARTDIR = Exec", "-"},   // Exec is made by program and arguments lines
        {"key STARTDIR = X-Vormelak-ObjectId", "-"},
        {"key STARTDIR = Start Dir", "-"},
        {"key STARTDIR = NoSuchKey", "-"},  // would be kept as X-Vormelak-NoSuchKey: no key of the format
        {"key Path = Icon", "-"},           // a key of the format keeps its meaning
        {"key TITLE = Comment", "-"},
        {"key OBJECTID = Comment", "-"},
        {"key X-Old = Comment", "-"},
        {"program EXENAME = Exec", "-"},
        {"program EXE NAME", "-"},
        {"program Exec", "-"},
        {"arguments", "-"},
        {"class Old\x01Folder = Folder", "-"},
        {"class Old\xff = Folder", "-"},
    };
    for (const Case& c : cases) {
        Alias alias;
        const char* why = nullptr;
        const AliasLine got = ParseAliasLine(c.line, alias, why);
        if (c.alias.empty()) {
            EXPECT_EQ(got, AliasLine::Empty) << c.line;
        } else if (c.alias == "-") {
            EXPECT_EQ(got, AliasLine::Ignored) << c.line << " gave " << Show(alias);
            ASSERT_NE(why, nullptr) << c.line;
            EXPECT_NE(std::string(why), "") << c.line;
        } else {
            ASSERT_EQ(got, AliasLine::Alias) << c.line << ": " << (why != nullptr ? why : "");
            EXPECT_EQ(Show(alias), c.alias) << c.line;
        }
    }
}

TEST(AliasTable, TheUsersLineWins) {
    Aliases aliases;
    std::vector<IgnoredAliasLine> ignored;
    AddAliasText("user",
                 "class OldFolder = Folder\n"
                 "key STARTDIR = Path\n"
                 "# nothing\n"
                 "class oldfolder = Application\n"  // the same name again: ignored
                 "nonsense\n",
                 aliases, ignored);
    AddAliasText("system",
                 "class OLDFOLDER = Link\n"  // the user's line wins, silently
                 "program startdir\n"        // program, arguments and key share their names
                 "class OldProgram = Application\n"
                 "place <OLD_DESKTOP> = <DESKTOP>\n"
                 "class OldProgram = Link\n",  // twice in the system's own file
                 aliases, ignored);
    EXPECT_EQ(Show(aliases),
              "class OldFolder=Folder; key STARTDIR=Path; class OldProgram=Application; "
              "place <OLD_DESKTOP>=<DESKTOP>");
    ASSERT_EQ(ignored.size(), 3u);
    EXPECT_EQ(ignored[0].file + ":" + std::to_string(ignored[0].line), "user:4");
    EXPECT_EQ(ignored[1].file + ":" + std::to_string(ignored[1].line), "user:5");
    EXPECT_EQ(ignored[2].file + ":" + std::to_string(ignored[2].line), "system:5");
    EXPECT_EQ(aliases.entries[3].file, "system");
    EXPECT_EQ(aliases.entries[3].line, 4u);

    // Lookups are blind to case and keep the three sets of names apart.
    ASSERT_NE(FindAlias(aliases, AliasKind::Class, "oldFOLDER"), nullptr);
    EXPECT_EQ(FindAlias(aliases, AliasKind::Key, "OldFolder"), nullptr);
    EXPECT_EQ(FindAlias(aliases, AliasKind::Program, "startdir")->kind, AliasKind::Key);
    EXPECT_EQ(AliasedPlace(aliases, "<old_desktop>"), "<DESKTOP>");
    EXPECT_EQ(AliasedPlace(aliases, "<OTHER>"), "<OTHER>");
    EXPECT_EQ(AliasedPlace(aliases, "/tmp/OLD_DESKTOP"), "/tmp/OLD_DESKTOP");
}

TEST(AliasTable, ChainsAndLoopsOfPlacesAreNeverFollowed) {
    Aliases aliases;
    std::vector<IgnoredAliasLine> ignored;
    AddAliasText("user",
                 "place <A> = <B>\n"
                 "place <B> = <A>\n"        // a loop: both go
                 "place <SELF> = <self>\n"  // onto itself
                 "place <C> = <D>\n"        // a chain: the first goes, the last stays
                 "place <D> = <DESKTOP>\n"
                 "place <E> = <MY_GROUP>\n",  // a folder object's identifier
                 aliases, ignored);
    DropChainedPlaces(aliases, ignored);
    EXPECT_EQ(Show(aliases), "place <D>=<DESKTOP>; place <E>=<MY_GROUP>");
    std::vector<std::size_t> lines;
    for (const IgnoredAliasLine& l : ignored) lines.push_back(l.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 3, 4}));
    // What is dropped is looked up as itself, never as what it named.
    EXPECT_EQ(AliasedPlace(aliases, "<A>"), "<A>");
    EXPECT_EQ(AliasedPlace(aliases, "<C>"), "<C>");
}

class AliasFiles : public ::testing::Test {
  protected:
    scratch::TempDir dir{"aliases"};
    std::string user = dir.path + "/user";
    std::string system = dir.path + "/system";
    scratch::Env trace{"VORMELAK_TRACE", (dir.path + "/trace.log").c_str()};
    std::string Trace() const {
        struct stat st;
        return stat((dir.path + "/trace.log").c_str(), &st) == 0 ? scratch::ReadAll(dir.path + "/trace.log") : "";
    }
};

TEST_F(AliasFiles, BothFilesMergedAndTheirIgnoredLinesTraced) {
    scratch::WriteAll(user, "class OldFolder = Folder\nplace <OLD_DESKTOP> = <DESKTOP>\nkey = Path\n");
    scratch::WriteAll(system, "class OldFolder = Link\nkey STARTDIR = Path\nplace <A> = <A>\n");
    const Aliases aliases = ReadAliases(user, system);
    EXPECT_EQ(Show(aliases), "class OldFolder=Folder; place <OLD_DESKTOP>=<DESKTOP>; key STARTDIR=Path");
    EXPECT_EQ(Trace(), user + ": line 3 ignored: not of a known form\n" + system +
                           ": line 3 ignored: its place is another place alias's name, which is never followed\n");
    // Without the user's file the system's counts alone; without either, nothing.
    EXPECT_EQ(Show(ReadAliases("", system)), "class OldFolder=Link; key STARTDIR=Path");
    EXPECT_EQ(Show(ReadAliases(dir.path + "/none", dir.path + "/none2")), "");
}

TEST_F(AliasFiles, OnlyRegularFilesAreReadAndThoseOnlyToTheirBound) {
    // A FIFO is never opened (the read would wait for a writer), nor a folder.
    ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(system.c_str(), 0700), 0);
    EXPECT_EQ(Show(ReadAliases(user, system)), "");
    // A link to a regular file counts.
    const std::string real = dir.path + "/real";
    scratch::WriteAll(real, "class OldFolder = Folder\n");
    const std::string link = dir.path + "/link";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_EQ(Show(ReadAliases(link, "")), "class OldFolder=Folder");

    // Past the bound: the lines that end within it count, the rest is one
    // ignored line.
    std::string text = "class OldFolder = Folder\n";
    while (text.size() < LargestAliasFile - 30) text += "# filler\n";
    const std::size_t lines = 1 + (text.size() - 25) / 9;
    text += "class OldProgram = Application\n";  // crosses the bound
    text += "class OldLink = Link\n";
    scratch::WriteAll(real, text);
    EXPECT_EQ(Show(ReadAliases(real, "")), "class OldFolder=Folder");
    EXPECT_EQ(Trace(), real + ": line " + std::to_string(lines + 1) +
                           " ignored: past the first 64 KiB of the file, as are the lines after it\n");
}

}  // namespace
