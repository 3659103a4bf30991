// SPDX-License-Identifier: MIT
// The desktop shell on Linux, on real folders: objects as desktop entries and
// folders, finding them again, the creation flags, what is refused and left
// alone, failures on the way, and the class registry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_rexx.h"
#include "faults.h"
#include "host/desktop_records.h"
#include "host/linux/desktop/win_desktop.h"
#include "scratch.h"
#include "support/system_call_faults.h"

namespace {

using namespace linux_host;
namespace fs = std::filesystem;

using scratch::ReadAll;
using scratch::WriteAll;

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Everything below a folder: each path with its content, "<dir>" or the
// target of a link; what a refused call must leave as it was.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string p = e.path().string();
        if (e.is_symlink()) tree[p] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) tree[p] = "<dir>";
        else tree[p] = ReadAll(p);
    }
    return tree;
}

HOBJECT Create(const char* cls, const std::string& title, const std::string& setup, const std::string& location,
               std::uint32_t flags = CO_FAILIFEXISTS) {
    return WinCreateObject(cls, title.c_str(), setup.data(), setup.size(), location.c_str(), flags);
}

bool SetData(HOBJECT h, const std::string& setup) { return WinSetObjectData(h, setup.data(), setup.size()); }

bool SetIcon(const std::string& file, const std::string& icon) {
    ICONINFO info{};
    info.cb = sizeof info;
    info.fFormat = ICON_FILE;
    info.pszFileName = icon.c_str();
    return WinSetFileIcon(file.c_str(), &info);
}

class Shell : public ::testing::Test {
  protected:
    scratch::TempDir dir;
    std::string home = dir.path + "/home";
    std::string data = dir.path + "/data";
    std::string config = dir.path + "/config";
    std::string desktop = home + "/Desktop";
    std::string other = dir.path + "/other";
    scratch::Env h{"HOME", home};
    scratch::Env d{"XDG_DATA_HOME", data};
    scratch::Env c{"XDG_CONFIG_HOME", config};
    fake::HostSwap swap;
    void SetUp() override {
        for (const std::string& p : {home, data, config, other}) ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    }
    std::string Index() { return ReadAll(data + "/vormelak/objects"); }
};

const std::string EditorSetup =
    "Exec=nano;Icon=accessories-text-editor;Terminal=true;Categories=Utility,TextEditor;OBJECTID=<MY_EDITOR>";

TEST_F(Shell, AnApplicationOnTheDesktopAndTheThreeFlags) {
    const HOBJECT h = Create("Application", "My Editor", EditorSetup, "<DESKTOP>");
    ASSERT_NE(h, 0u);
    const std::string file = desktop + "/MY_EDITOR.desktop";
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Application\nName=My Editor\nExec=nano\nIcon=accessories-text-editor\n"
              "Terminal=true\nCategories=Utility;TextEditor;\nX-Vormelak-ObjectId=<MY_EDITOR>\n");
    EXPECT_EQ(Index(), "<MY_EDITOR>\t" + desktop + "/MY_EDITOR.desktop\n");
    EXPECT_EQ(WinQueryObject("<MY_EDITOR>"), h);

    EXPECT_EQ(Create("Application", "My Editor", EditorSetup, "<DESKTOP>"), 0u);  // F: it exists
    EXPECT_EQ(Create("Application", "My Editor", "Exec=vi;OBJECTID=<MY_EDITOR>", "<DESKTOP>", CO_REPLACEIFEXISTS), h);
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Application\nName=My Editor\nExec=vi\nX-Vormelak-ObjectId=<MY_EDITOR>\n");
    EXPECT_EQ(Create("Application", "Editor", "Comment=c;OBJECTID=<MY_EDITOR>", "<DESKTOP>", CO_UPDATEIFEXISTS), h);
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=vi\nX-Vormelak-ObjectId=<MY_EDITOR>\nComment=c\n");
    // The file keeps its mode through replacements.
    ASSERT_EQ(chmod(file.c_str(), 0750), 0);
    EXPECT_NE(Create("Application", "Editor", "OBJECTID=<MY_EDITOR>", "<DESKTOP>", CO_UPDATEIFEXISTS), 0u);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(Shell, WithoutAnIdentifierTheTitlesFileDecides) {
    ASSERT_NE(Create("Application", "Ed", "Exec=nano", other), 0u);
    const std::string file = other + "/Ed.desktop";
    EXPECT_EQ(Create("Application", "Ed", "Exec=vi", other), 0u);
    EXPECT_NE(Create("Application", "Ed", "Exec=vi", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\nType=Application\nName=Ed\nExec=vi\n");
    EXPECT_FALSE(Exists(data + "/vormelak/objects"));  // nothing to index
    // A Link may replace an Application; an update keeps its type.
    EXPECT_EQ(Create("Link", "Ed", "URL=https://example.org/", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_NE(Create("Link", "Ed", "URL=https://example.org/", other, CO_REPLACEIFEXISTS), 0u);
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\nType=Link\nName=Ed\nURL=https://example.org/\n");
}

TEST_F(Shell, TheDesktopFolderOfUserDirs) {
    WriteAll(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    ASSERT_NE(Create("Application", "Ed", "Exec=nano", "<DESKTOP>"), 0u);
    EXPECT_TRUE(Exists(home + "/Bureau/Ed.desktop"));
    ASSERT_NE(Create("Application", "Ed", "Exec=nano", "<APPLICATIONS>"), 0u);
    EXPECT_TRUE(Exists(data + "/applications/Ed.desktop"));
}

TEST_F(Shell, ObjectsAreFoundByIdentifierAndByPath) {
    const HOBJECT h = Create("Application", "Away", "Exec=x;OBJECTID=<AWAY>", other);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WinQueryObject("<AWAY>"), h);
    EXPECT_EQ(WinQueryObject((other + "/AWAY.desktop").c_str()), h);
    EXPECT_EQ(WinQueryObject((other + "/./x/../AWAY.desktop").c_str()), h);
    EXPECT_EQ(WinQueryObject(("C:" + other + "/AWAY.desktop").c_str()), h);  // drive form: C: is the root
    EXPECT_EQ(WinQueryObject("<NONE>"), 0u);
    EXPECT_EQ(WinQueryObject(""), 0u);
    EXPECT_EQ(WinQueryObject("/etc/passwd"), 0u);
    EXPECT_EQ(WinQueryObject((other + "/missing.desktop").c_str()), 0u);

    // The index is checked against the file: an entry that no longer holds
    // the identifier is not that object.
    const std::string file = other + "/AWAY.desktop";
    const std::string text = ReadAll(file);
    WriteAll(file, "[Desktop Entry]\nType=Application\nName=Away\nExec=x\nX-Vormelak-ObjectId=<OTHER>\n");
    EXPECT_EQ(WinQueryObject("<AWAY>"), 0u);
    WriteAll(file, text);

    // Without the index, the desktop and applications folders are looked through.
    ASSERT_NE(Create("Application", "Here", "Exec=x;OBJECTID=<HERE>", "<DESKTOP>"), 0u);
    ASSERT_NE(Create("Folder", "Box", "OBJECTID=<BOX>", "<APPLICATIONS>"), 0u);
    ASSERT_EQ(unlink((data + "/vormelak/objects").c_str()), 0);
    EXPECT_NE(WinQueryObject("<HERE>"), 0u);
    EXPECT_NE(WinQueryObject("<BOX>"), 0u);
    EXPECT_EQ(WinQueryObject("<AWAY>"), 0u);

    // A link is no object, not even to an entry.
    ASSERT_EQ(symlink(file.c_str(), (other + "/link.desktop").c_str()), 0);
    EXPECT_EQ(WinQueryObject((other + "/link.desktop").c_str()), 0u);
}

TEST_F(Shell, FolderObjects) {
    const HOBJECT h = Create("Folder", "My Box", "OBJECTID=<BOX>;Comment=things", other);
    ASSERT_NE(h, 0u);
    const std::string box = other + "/My Box";
    EXPECT_EQ(ReadAll(box + "/.directory"),
              "[Desktop Entry]\nType=Directory\nName=My Box\nX-Vormelak-ObjectId=<BOX>\nComment=things\n");
    EXPECT_EQ(WinQueryObject("<BOX>"), h);
    EXPECT_EQ(WinQueryObject(box.c_str()), h);
    EXPECT_EQ(Create("Folder", "My Box", "", other), 0u);
    ASSERT_NE(Create("Folder", "My Box", "Comment=more", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_NE(ReadAll(box + "/.directory").find("Comment=more\n"), std::string::npos);

    WriteAll(other + "/icon.png", "png");
    EXPECT_TRUE(SetIcon(box, other + "/icon.png"));
    EXPECT_NE(ReadAll(box + "/.directory").find("Icon=" + other + "/icon.png\n"), std::string::npos);

    WriteAll(box + "/keep.txt", "mine");
    EXPECT_FALSE(WinDestroyObject(h));  // not empty
    EXPECT_EQ(ReadAll(box + "/keep.txt"), "mine");
    EXPECT_TRUE(Exists(box + "/.directory"));
    ASSERT_EQ(unlink((box + "/keep.txt").c_str()), 0);
    EXPECT_TRUE(WinDestroyObject(h));
    EXPECT_FALSE(Exists(box));
    EXPECT_EQ(Index(), "");
    EXPECT_FALSE(WinDestroyObject(h));
}

TEST_F(Shell, AFolderWithoutItsEntryGetsOne) {
    ASSERT_EQ(mkdir((other + "/plain").c_str(), 0755), 0);
    WriteAll(other + "/i.png", "png");
    ASSERT_EQ(chdir(other.c_str()), 0);
    EXPECT_TRUE(SetIcon(other + "/plain", "i.png"));  // a relative icon name is made absolute
    EXPECT_EQ(ReadAll(other + "/plain/.directory"),
              "[Desktop Entry]\nType=Directory\nName=plain\nIcon=" + other + "/i.png\n");
    ASSERT_EQ(chdir("/"), 0);
    const HOBJECT h = WinQueryObject((other + "/plain").c_str());
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(WinDestroyObject(h));
    EXPECT_FALSE(Exists(other + "/plain"));
    // An empty folder holds nothing but (no) entry: it may go too.
    ASSERT_EQ(mkdir((other + "/empty").c_str(), 0755), 0);
    EXPECT_TRUE(WinDestroyObject(WinQueryObject((other + "/empty").c_str())));
}

TEST_F(Shell, IconsMustBeExistingRegularFiles) {
    ASSERT_NE(Create("Application", "Ed", "Exec=x", other), 0u);
    const std::string entry = other + "/Ed.desktop";
    const std::string before = ReadAll(entry);
    WriteAll(other + "/notes.txt", "text");
    EXPECT_FALSE(SetIcon(entry, other + "/missing.png"));
    EXPECT_FALSE(SetIcon(entry, other));                 // a folder
    EXPECT_FALSE(SetIcon(other + "/notes.txt", entry));  // not an entry
    EXPECT_FALSE(SetIcon(other + "/none.desktop", entry));
    EXPECT_EQ(ReadAll(entry), before);
    EXPECT_EQ(ReadAll(other + "/notes.txt"), "text");
    ICONINFO info{};
    info.cb = sizeof info;
    info.fFormat = 2;
    info.pszFileName = entry.c_str();
    EXPECT_FALSE(WinSetFileIcon(entry.c_str(), &info));  // only icons read from a file
    EXPECT_TRUE(SetIcon(entry, "C:" + entry));           // drive form
    EXPECT_NE(ReadAll(entry).find("Icon=" + entry + "\n"), std::string::npos);
}

TEST_F(Shell, RefusedCallsWriteNothing) {
    WriteAll(other + "/notes.desktop", "not an entry\n");
    ASSERT_EQ(mkdir((other + "/Full").c_str(), 0755), 0);
    WriteAll(other + "/Full/.directory", "junk");
    WriteAll(other + "/target.txt", "target");
    ASSERT_EQ(symlink((other + "/target.txt").c_str(), (other + "/Linked.desktop").c_str()), 0);
    struct Case {
        const char* cls;
        std::string title, setup, location;
        std::uint32_t flags;
    };
    const std::string o = other;
    const Case cases[] = {
        {"Application", "T", "Terminal=yes", o, 0},
        {"Application", "T", "Icon=rel/x.png", o, 0},
        {"Application", "T", "Exec=echo $HOME", o, 0},
        {"Application", "T", "Categories=Nonsense", o, 0},
        {"Application", "T", "URL=https://x", o, 0},  // a Link's key
        {"Application", "T", "my key=1", o, 0},
        {"Application", "T", "=1", o, 0},
        {"Application", "T", "Exec", o, 0},
        {"Application", "T", "Comment=\xff", o, 0},
        {"Application", "T", std::string("Comment=a\0b", 11), o, 0},
        {"Application", "T", "OBJECTID=NOBRACKETS", o, 0},
        {"Application", "T", "Type=Link", o, 0},
        {"Application", "T\xff", "", o, 0},  // the title is the Name: UTF-8 only
        {"Link", "L", "", o, 0},             // no URL
        {"Folder", "../x", "", o, 0},
        {"Folder", "a/b", "", o, 0},
        {"Folder", "..", "", o, 0},
        {"Folder", "F", "Exec=x", o, 0},
        {"Folder", "Full", "", o, 1},  // its entry is no entry: not overwritten
        {"Folder", "Full", "", o, 2},
        {"Application", "T", "", o + "/missing", 0},
        {"Application", "T", "", o + "/target.txt", 0},
        {"Application", "T", "", "Q:\\nowhere", 0},
        {"Application", "notes", "", o, 1},  // never overwrites a file that is no entry
        {"Application", "notes", "", o, 2},
        {"Application", "Linked", "", o, 1},  // nor a link
        {"Application", "Linked", "", o, 2},
        {"Program", "T", "", o, 0},
        {"MyClass", "T", "", o, 0},
        {"Application", "T", "", o, 3},
    };
    ASSERT_TRUE(WinRegisterObjectClass("MyClass", "mymod"));
    const auto before = Tree(dir.path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Create(c.cls, c.title, c.setup, c.location, c.flags), 0u) << "case " << i;
        EXPECT_EQ(Tree(dir.path), before) << "case " << i;
    }
}

TEST_F(Shell, ARefusalInAFreshHomeMakesNoFolder) {
    const auto before = Tree(dir.path);
    EXPECT_EQ(Create("Application", "T", "Terminal=yes", "<DESKTOP>"), 0u);
    EXPECT_EQ(Create("Application", "T", "Icon=a/b.png;OBJECTID=<T>", "<APPLICATIONS>", CO_REPLACEIFEXISTS), 0u);
    EXPECT_EQ(Create("Folder", "F", "Exec=x", "<DESKTOP>"), 0u);
    EXPECT_EQ(Tree(dir.path), before);
}

TEST_F(Shell, AnIdentifierWhoseFileIsTakenByAnotherEntry) {
    ASSERT_NE(Create("Application", "A", "Exec=a;OBJECTID=<A>", other), 0u);
    const std::string text = ReadAll(other + "/A.desktop");
    // <A> in another folder would be a second object of that name: refused.
    EXPECT_EQ(Create("Application", "A", "Exec=a;OBJECTID=<A>", "<DESKTOP>"), 0u);
    // An entry without that identifier lies where <B> would go.
    WriteAll(other + "/B.desktop", "[Desktop Entry]\nType=Application\nName=B\n");
    for (std::uint32_t flags : {CO_FAILIFEXISTS, CO_REPLACEIFEXISTS, CO_UPDATEIFEXISTS})
        EXPECT_EQ(Create("Application", "B", "OBJECTID=<B>", other, flags), 0u);
    EXPECT_EQ(ReadAll(other + "/B.desktop"), "[Desktop Entry]\nType=Application\nName=B\n");
    EXPECT_EQ(ReadAll(other + "/A.desktop"), text);
}

TEST_F(Shell, SettingData) {
    const HOBJECT h = Create("Application", "Ed", "Exec=x;OBJECTID=<ED>", other);
    ASSERT_NE(h, 0u);
    const std::string file = other + "/ED.desktop";
    EXPECT_TRUE(SetData(h, "Comment=Edits text;ICONPOS=10,20;TITLE=New name;"));
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Application\nName=New name\nExec=x\nX-Vormelak-ObjectId=<ED>\n"
              "Comment=Edits text\nX-Vormelak-ICONPOS=10,20\n");
    const std::string before = ReadAll(file);
    EXPECT_FALSE(SetData(h, "Terminal=maybe"));
    EXPECT_FALSE(SetData(h, "Exec"));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_TRUE(SetData(h, ""));
    EXPECT_EQ(ReadAll(file), before);

    // A new identifier moves the object in the index; one taken is refused.
    ASSERT_NE(Create("Application", "Other", "Exec=y;OBJECTID=<OTHER>", other), 0u);
    EXPECT_FALSE(SetData(h, "OBJECTID=<OTHER>"));
    EXPECT_TRUE(SetData(h, "OBJECTID=<RENAMED>"));
    EXPECT_EQ(WinQueryObject("<RENAMED>"), h);
    EXPECT_EQ(WinQueryObject("<ED>"), 0u);
    EXPECT_EQ(Index().find("<ED>"), std::string::npos);

    // Values round-trip exactly and add no line.
    const std::string tricky = "a\nb;c=d[e]\"f'\xc3\xa4\t\\ ";
    EXPECT_TRUE(SetData(h, "Comment=a\nb^;c=d[e]\"f'\xc3\xa4\t\\ "));
    EXPECT_NE(ReadAll(file).find("Comment=a\\nb;c=d[e]\"f'\xc3\xa4\\t\\\\\\s\n"), std::string::npos) << ReadAll(file);

    // Gone objects cannot be set.
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_FALSE(SetData(h, "Comment=x"));
    EXPECT_FALSE(Exists(file));
}

TEST_F(Shell, EntriesOfOtherToolsKeepWhatTheyHold) {
    const std::string file = other + "/tool.desktop";
    const std::string text =
        "# written by a tool\n[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nActions=new;\n\n"
        "[Desktop Action new]\nName=New\nExec=tool --new\n";
    WriteAll(file, text);
    const HOBJECT h = WinQueryObject(file.c_str());
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(SetData(h, "Comment=c"));
    EXPECT_EQ(ReadAll(file),
              "# written by a tool\n[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nActions=new;\n"
              "Comment=c\n\n[Desktop Action new]\nName=New\nExec=tool --new\n");
    // One this library cannot rewrite safely is left alone, but may go.
    WriteAll(file, "[Desktop Entry]\r\nType=Application\r\nName=Tool\r\n");
    EXPECT_FALSE(SetData(h, "Comment=c"));
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\r\nType=Application\r\nName=Tool\r\n");
    EXPECT_TRUE(WinDestroyObject(h));
}

TEST_F(Shell, DestroyingRemovesEntriesOnly) {
    const HOBJECT h = Create("Application", "Ed", "Exec=x;OBJECTID=<ED>", other);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(WinDestroyObject(h));
    EXPECT_FALSE(Exists(other + "/ED.desktop"));
    EXPECT_EQ(Index(), "");
    EXPECT_FALSE(WinDestroyObject(h));
    EXPECT_FALSE(WinDestroyObject(0));
    EXPECT_EQ(WinQueryObject("/etc/passwd"), 0u);

    // An entry replaced by something else after it was found is left alone.
    const HOBJECT again = Create("Application", "Ed", "Exec=x", other);
    WriteAll(other + "/Ed.desktop", "now a note\n");
    EXPECT_FALSE(WinDestroyObject(again));
    EXPECT_EQ(ReadAll(other + "/Ed.desktop"), "now a note\n");

    // A folder whose entry is a link is not emptied.
    ASSERT_EQ(mkdir((other + "/F").c_str(), 0755), 0);
    WriteAll(other + "/entry", "[Desktop Entry]\nType=Directory\nName=F\n");
    ASSERT_EQ(symlink((other + "/entry").c_str(), (other + "/F/.directory").c_str()), 0);
    EXPECT_FALSE(WinDestroyObject(WinQueryObject((other + "/F").c_str())));
    EXPECT_TRUE(Exists(other + "/F/.directory"));
    EXPECT_TRUE(Exists(other + "/entry"));
}

TEST_F(Shell, AnEntryTheUserMayNotWriteIsLeftAlone) {
    const HOBJECT h = Create("Application", "Ed", "Exec=x", other);
    ASSERT_NE(h, 0u);
    Sys.faccessat = [](int, const char*, int, int) {
        errno = EACCES;
        return -1;
    };
    const std::string before = ReadAll(other + "/Ed.desktop");
    EXPECT_FALSE(SetData(h, "Comment=c"));
    EXPECT_FALSE(WinDestroyObject(h));
    EXPECT_EQ(ReadAll(other + "/Ed.desktop"), before);
}

// An entry without a write bit is the desktop's read-only object: these
// tests run as root too, where the permission check alone would let it go.
TEST_F(Shell, ReadOnlyEntriesAreNeitherChangedNorDestroyed) {
    const HOBJECT h = Create("Application", "Ed", "Exec=x;OBJECTID=<ED>", other);
    const HOBJECT box = Create("Folder", "Box", "OBJECTID=<BOX>", other);
    ASSERT_NE(h, 0u);
    ASSERT_NE(box, 0u);
    WriteAll(other + "/i.png", "png");
    ASSERT_EQ(chmod((other + "/ED.desktop").c_str(), 0444), 0);
    ASSERT_EQ(chmod((other + "/Box/.directory").c_str(), 0444), 0);
    const auto before = Tree(dir.path);
    EXPECT_FALSE(SetData(h, "Comment=c"));
    EXPECT_EQ(Create("Application", "Ed", "Exec=y;OBJECTID=<ED>", other, CO_REPLACEIFEXISTS), 0u);
    EXPECT_EQ(Create("Application", "Ed", "Exec=y;OBJECTID=<ED>", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_FALSE(SetIcon(other + "/ED.desktop", other + "/i.png"));
    EXPECT_FALSE(WinDestroyObject(h));
    EXPECT_FALSE(SetData(box, "Comment=c"));
    EXPECT_EQ(Create("Folder", "Box", "Comment=c", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_FALSE(WinDestroyObject(box));
    EXPECT_EQ(Tree(dir.path), before);
    // Any write bit lifts the mark (for root even one without a read bit; an
    // ordinary user also needs the permission itself).
    ASSERT_EQ(chmod((other + "/ED.desktop").c_str(), 0644), 0);
    EXPECT_TRUE(SetData(h, "Comment=c"));
    EXPECT_TRUE(WinDestroyObject(h));
    ASSERT_EQ(chmod((other + "/Box/.directory").c_str(), geteuid() == 0 ? 0200 : 0600), 0);
    EXPECT_TRUE(WinDestroyObject(box));
}

// Nothing is written that the shell could not read back (1 MiB).
TEST_F(Shell, NoEntryIsWrittenLargerThanItsReadBound) {
    const std::string big = "Exec=true;Comment=" + std::string(2000000, 'x');
    const auto before = Tree(dir.path);
    EXPECT_EQ(Create("Application", "Big", big + ";OBJECTID=<BIG>", "<DESKTOP>"), 0u);
    EXPECT_EQ(Create("Application", "Big", big, other, CO_REPLACEIFEXISTS), 0u);
    EXPECT_EQ(Create("Folder", "Big", "Comment=" + std::string(1 << 20, 'x'), other), 0u);
    EXPECT_EQ(Tree(dir.path), before);

    const HOBJECT h = Create("Application", "Ed", "Exec=x;OBJECTID=<ED>", other);
    ASSERT_NE(h, 0u);
    const std::string file = other + "/ED.desktop";
    const std::string text = ReadAll(file);
    EXPECT_FALSE(SetData(h, "Comment=" + std::string(1 << 20, 'x')));
    EXPECT_EQ(Create("Application", "Ed", big + ";OBJECTID=<ED>", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_EQ(ReadAll(file), text);
    // Up to the bound it is written, and can be changed and removed again.
    const std::size_t room = (1 << 20) - text.size() - std::string("Comment=\n").size();
    EXPECT_TRUE(SetData(h, "Comment=" + std::string(room, 'x')));
    EXPECT_EQ(ReadAll(file).size(), std::size_t{1} << 20);
    EXPECT_FALSE(SetData(h, "X-More=1"));
    EXPECT_TRUE(SetData(h, "Comment=short"));
    EXPECT_TRUE(WinDestroyObject(WinQueryObject("<ED>")));
}

// An index larger than any entry keeps working, and loses its lines as the
// objects go.
TEST_F(Shell, TheIndexHasNoSizeBound) {
    ASSERT_NE(Create("Application", "First", "Exec=x;OBJECTID=<FIRST>", other), 0u);
    std::string lines = Index();
    for (int i = 0; lines.size() <= (std::size_t{3} << 20); ++i)
        lines += "<GONE_" + std::to_string(i) + ">\t" + other + "/gone_" + std::to_string(i) + ".desktop\n";
    WriteAll(data + "/vormelak/objects", lines);
    EXPECT_NE(WinQueryObject("<FIRST>"), 0u);
    const HOBJECT h = Create("Application", "Late", "Exec=x;OBJECTID=<LATE>", other);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WinQueryObject("<LATE>"), h);
    EXPECT_EQ(Create("Application", "Late", "Exec=x;OBJECTID=<LATE>", "<DESKTOP>"), 0u);  // still known
    EXPECT_TRUE(SetData(h, "OBJECTID=<LATER>"));
    EXPECT_EQ(WinQueryObject("<LATER>"), h);
    EXPECT_TRUE(WinDestroyObject(h));
    EXPECT_TRUE(WinDestroyObject(WinQueryObject("<FIRST>")));
    EXPECT_EQ(Index().find("<FIRST>"), std::string::npos);
    EXPECT_EQ(Index().find("<LATE"), std::string::npos);
}

// A Folder object's identifier names it as a location, for folders in
// folders too; a folder that holds entries is not destroyed.
TEST_F(Shell, AFolderIdentifierAsALocation) {
    const HOBJECT folder = Create("Folder", "My App", "OBJECTID=<MYAPP_FOLDER>", "<DESKTOP>");
    ASSERT_NE(folder, 0u);
    const HOBJECT run = Create("Application", "Run", "Exec=true", "<MYAPP_FOLDER>");
    ASSERT_NE(run, 0u);
    EXPECT_EQ(ReadAll(desktop + "/My App/Run.desktop"), "[Desktop Entry]\nType=Application\nName=Run\nExec=true\n");
    const HOBJECT inner = Create("Folder", "Tools", "OBJECTID=<MYAPP_TOOLS>", "<MYAPP_FOLDER>");
    ASSERT_NE(inner, 0u);
    ASSERT_NE(Create("Application", "Deep", "Exec=true;OBJECTID=<DEEP>", "<MYAPP_TOOLS>"), 0u);
    EXPECT_TRUE(Exists(desktop + "/My App/Tools/DEEP.desktop"));
    EXPECT_EQ(WinQueryObject((desktop + "/My App/Tools/DEEP.desktop").c_str()), WinQueryObject("<DEEP>"));

    // Only Folder objects are locations; an unknown identifier fails the call.
    const auto before = Tree(dir.path);
    EXPECT_EQ(Create("Application", "X", "Exec=true", "<DEEP>"), 0u);
    EXPECT_EQ(Create("Application", "X", "Exec=true", "<NO_SUCH_FOLDER>"), 0u);
    EXPECT_EQ(Create("Folder", "X", "", "<NO_SUCH_FOLDER>"), 0u);
    EXPECT_EQ(Tree(dir.path), before);

    EXPECT_FALSE(WinDestroyObject(folder));  // it holds entries: never recursive
    EXPECT_FALSE(WinDestroyObject(inner));
    EXPECT_TRUE(WinDestroyObject(WinQueryObject("<DEEP>")));
    EXPECT_TRUE(WinDestroyObject(inner));
    EXPECT_FALSE(WinDestroyObject(folder));
    EXPECT_TRUE(WinDestroyObject(run));
    EXPECT_TRUE(WinDestroyObject(folder));
    EXPECT_FALSE(Exists(desktop + "/My App"));
}

// "SET NAME=value" pairs run Exec through env, quoted so that the launcher
// gives each value back whole; without an Exec they wait for one.
TEST_F(Shell, EnvironmentPairs) {
    struct Case {
        std::string setup;
        std::string exec;  // the Exec line as written; "" when the call is refused
    };
    const Case cases[] = {
        {"Exec=prog %f;SET LANG=C", R"(Exec=env LANG=C prog %f)"},
        {"SET A=1;Exec=prog;set b=2;Set A=3", R"(Exec=env A=3 b=2 prog)"},
        {"Exec=prog;SET A=two words", R"(Exec=env "A=two words" prog)"},
        {"Exec=prog;SET A=$HOME `id` \"q\" 'q' \\", R"(Exec=env "A=\\$HOME \\`id\\` \\"q\\" 'q' \\\\" prog)"},
        {"Exec=prog;SET A=x^;rm -rf ~", R"(Exec=env "A=x;rm -rf ~" prog)"},
        {"Exec=prog;SET A=50%", R"(Exec=env A=50%% prog)"},
        {"Exec=prog;SET A=%f", R"(Exec=env A=%%f prog)"},
        {"Exec=prog;SET A=", R"(Exec=env A= prog)"},
        {"Exec=prog;SET A=a,b", R"(Exec=env A=a,b prog)"},
        {"Exec=env -i prog;SET A=1", R"(Exec=env A=1 env -i prog)"},
        {"Exec=prog;SET A=a\nb", ""},
        {"Exec=prog;SET A=a\tb", ""},
        {"Exec=prog;SET 9A=1", ""},
        {"Exec=prog;SET A-B=1", ""},
        {"Exec=prog;SET  A=1", ""},
        {"Exec=prog;SETA=1", R"(Exec=prog)"},  // an ordinary key, kept as X-Vormelak-SETA
        {"Exec=A=1;SET B=2", ""},              // env would take the program for a pair
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string title = std::string("E").append(std::to_string(i));
        const HOBJECT h = Create("Application", title, c.setup, other);
        if (c.exec.empty()) {
            EXPECT_EQ(h, 0u) << c.setup;
            EXPECT_FALSE(Exists(other + "/" + title + ".desktop")) << c.setup;
            continue;
        }
        ASSERT_NE(h, 0u) << c.setup;
        const std::string text = ReadAll(other + "/" + title + ".desktop");
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << c.setup << "\n" << text;
        EXPECT_EQ(text.find("X-Vormelak-Environment"), std::string::npos) << text;
    }

    // Without an Exec the pairs are kept, and applied once one is set; a
    // later pair for a name wins over the one its Exec already sets.
    const HOBJECT h = Create("Application", "Later", "SET A=1;SET B=x y", other);
    ASSERT_NE(h, 0u);
    const std::string file = other + "/Later.desktop";
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\nType=Application\nName=Later\nX-Vormelak-Environment=A=1 \"B=x y\"\n");
    EXPECT_TRUE(SetData(h, "SET C=3"));
    EXPECT_NE(ReadAll(file).find("X-Vormelak-Environment=A=1 \"B=x y\" C=3\n"), std::string::npos);
    EXPECT_TRUE(SetData(h, "Exec=prog --opt"));
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\nType=Application\nName=Later\nExec=env A=1 \"B=x y\" C=3 prog --opt\n");
    EXPECT_TRUE(SetData(h, "SET B=2;SET D=4"));
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\nType=Application\nName=Later\nExec=env A=1 B=2 C=3 D=4 prog --opt\n");
    const std::string before = ReadAll(file);
    EXPECT_FALSE(SetData(h, "SET B=a\nb"));
    EXPECT_EQ(ReadAll(file), before);
    // An update keeps the pairs of its Exec; a replacement writes what it is given.
    EXPECT_NE(Create("Application", "Later", "SET E=5", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_NE(ReadAll(file).find("Exec=env A=1 B=2 C=3 D=4 E=5 prog --opt\n"), std::string::npos);
    EXPECT_NE(Create("Application", "Later", "Exec=other;SET F=6", other, CO_REPLACEIFEXISTS), 0u);
    EXPECT_EQ(ReadAll(file), "[Desktop Entry]\nType=Application\nName=Later\nExec=env F=6 other\n");
    // A Link or Folder keeps them too (it has no Exec).
    ASSERT_NE(Create("Folder", "Env", "SET A=1", other), 0u);
    EXPECT_NE(ReadAll(other + "/Env/.directory").find("X-Vormelak-Environment=A=1\n"), std::string::npos);
}

// A new identifier is looked up through the index alone while the desktop
// and applications folders are as the index last knew them; what another
// program makes there is found once a folder changed.
TEST_F(Shell, ANewIdentifierIsLookedUpThroughTheIndexAlone) {
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_NE(Create("Application", "A" + n, "Exec=x;OBJECTID=<A" + n + ">", "<DESKTOP>"), 0u);
    }
    ASSERT_NE(Create("Application", "App", "Exec=x;OBJECTID=<APP>", "<APPLICATIONS>"), 0u);
    EXPECT_NE(WinQueryObject("<A3>"), 0u);
    // The applications folder, made by the last call, is looked through once.
    ASSERT_NE(Create("Application", "Warm", "Exec=x;OBJECTID=<WARM>", other), 0u);
    {
        const faults::SystemCall listed("getdents64", 0, 0);
        const HOBJECT h = Create("Application", "New", "Exec=x;OBJECTID=<NEW>", "<DESKTOP>");
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(SetData(WinQueryObject("<NEW>"), "Comment=c"));
        EXPECT_TRUE(SetData(h, "OBJECTID=<RENAMED>"));
        EXPECT_TRUE(WinDestroyObject(WinQueryObject("<RENAMED>")));
        EXPECT_EQ(WinQueryObject("<NONE>"), 0u);
        EXPECT_EQ(Create("Application", "F", "Exec=x;OBJECTID=<A7>", "<APPLICATIONS>"), 0u);  // taken
        EXPECT_EQ(listed.Counted(), 0u) << "a folder was looked through";
    }
    // The folders' times are kept in the index, first; each object once.
    const std::string index = Index();
    EXPECT_EQ(index.rfind("#folder ", 0), 0u) << index;
    EXPECT_EQ(index.find("<RENAMED>"), std::string::npos);
    EXPECT_EQ(index.find("<A7>\t"), index.rfind("<A7>\t"));

    // Entries another program makes are found, in either folder.
    WriteAll(desktop + "/theirs.desktop", "[Desktop Entry]\nType=Application\nName=T\nX-Vormelak-ObjectId=<THEIRS>\n");
    EXPECT_NE(WinQueryObject("<THEIRS>"), 0u);
    EXPECT_EQ(Create("Application", "T", "Exec=x;OBJECTID=<THEIRS>", "<APPLICATIONS>"), 0u);
    WriteAll(data + "/applications/more.desktop",
             "[Desktop Entry]\nType=Application\nName=M\nX-Vormelak-ObjectId=<MORE>\n");
    EXPECT_EQ(Create("Application", "M", "Exec=x;OBJECTID=<MORE>", "<DESKTOP>"), 0u);
    EXPECT_TRUE(SetData(WinQueryObject("<MORE>"), "Comment=found"));
    EXPECT_NE(ReadAll(data + "/applications/more.desktop").find("Comment=found\n"), std::string::npos);
    // And one it removes is no longer found.
    ASSERT_EQ(unlink((desktop + "/theirs.desktop").c_str()), 0);
    EXPECT_EQ(WinQueryObject("<THEIRS>"), 0u);
    EXPECT_NE(Create("Application", "T", "Exec=x;OBJECTID=<THEIRS>", "<DESKTOP>"), 0u);
}

// The process keeps a copy of the index only while the file is unchanged:
// an index another process wrote (in today's form or an older one) counts.
TEST_F(Shell, AnIndexChangedByAnotherProcessCounts) {
    ASSERT_NE(Create("Application", "X", "Exec=x;OBJECTID=<X>", other), 0u);
    EXPECT_NE(WinQueryObject("<X>"), 0u);
    WriteAll(other + "/Y.desktop", "[Desktop Entry]\nType=Application\nName=Y\nX-Vormelak-ObjectId=<X>\n");
    ASSERT_EQ(unlink((other + "/X.desktop").c_str()), 0);
    WriteAll(data + "/vormelak/objects", "<X>\t" + other + "/Y.desktop\n");
    const HOBJECT y = WinQueryObject("<X>");
    ASSERT_NE(y, 0u);
    EXPECT_EQ(y, WinQueryObject((other + "/Y.desktop").c_str()));
    // Lines written with escapes another way are still read.
    WriteAll(other + "/t.desktop", "[Desktop Entry]\nType=Application\nName=Y\nX-Vormelak-ObjectId=<T\\\\>\n");
    WriteAll(data + "/vormelak/objects", "<T\\\\>\t" + other + "/t.desktop\n");
    EXPECT_NE(WinQueryObject("<T\\>"), 0u);
    EXPECT_TRUE(WinDestroyObject(y));
    EXPECT_EQ(Index().find("Y.desktop"), std::string::npos);
}

// A change of the index that fails halfway is undone: the lines blanked come
// back and the line appended goes.
TEST_F(Shell, AFailedIndexChangeIsUndone) {
    const HOBJECT a = Create("Application", "A", "Exec=x;OBJECTID=<A>", other);
    ASSERT_NE(a, 0u);
    ASSERT_NE(Create("Application", "B", "Exec=x;OBJECTID=<B>", other), 0u);
    const auto before = Tree(dir.path);
    for (const char* call : {"pwrite", "fsync"}) {
        {
            const faults::SystemCall failing(call, 1, EIO);
            EXPECT_FALSE(SetData(a, "OBJECTID=<C>")) << call;
            EXPECT_EQ(failing.Failed(), 1u) << call;
        }
        EXPECT_EQ(Tree(dir.path), before) << call;
        EXPECT_EQ(WinQueryObject("<A>"), a) << call;
        EXPECT_EQ(WinQueryObject("<C>"), 0u) << call;
    }
    EXPECT_TRUE(SetData(a, "OBJECTID=<C>"));
    EXPECT_EQ(WinQueryObject("<C>"), a);
}

TEST_F(Shell, FailuresOnTheWayLeaveNoHalfFiles) {
    ASSERT_NE(Create("Application", "Ed", "Exec=x;OBJECTID=<ED>", other), 0u);
    const auto before = Tree(dir.path);
    struct Fault {
        const char* call;
        void (*install)();
        bool failsNew, failsReplacing;
    };
    const Fault faults[] = {
        {"write",
         [] {
             Sys.write = [](int, const void*, std::size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         true, true},
        {"fsync",
         [] {
             Sys.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         true, true},
        {"renameat",
         [] {
             Sys.renameat = [](int, const char*, int, const char*) {
                 errno = EIO;
                 return -1;
             };
         },
         false, true},
        {"renameat2",
         [] {
             Sys.renameat2 = [](int, const char*, int, const char*, unsigned) {
                 errno = EIO;
                 return -1;
             };
         },
         true, false},
    };
    for (const Fault& f : faults) {
        f.install();
        if (f.failsNew) {
            EXPECT_EQ(Create("Application", "New", "Exec=x", other), 0u) << f.call;
            EXPECT_EQ(Create("Folder", "NewBox", "", other), 0u) << f.call;
        }
        // A new object's index line is appended: it fails as the new entry does.
        const HOBJECT made = Create("Application", "New2", "Exec=x;OBJECTID=<NEW2>", other);
        EXPECT_EQ(made != 0, !f.failsNew) << f.call;
        if (f.failsReplacing) {
            EXPECT_FALSE(SetData(WinQueryObject("<ED>"), "Comment=c")) << f.call;
        }
        RestoreSystemCall();
        if (made != 0) {
            EXPECT_TRUE(WinDestroyObject(made)) << f.call;
        }
        EXPECT_EQ(Tree(dir.path), before) << f.call;
    }
}

TEST_F(Shell, ANewEntryNeverReplacesOneMadeMeanwhile) {
    // A file system without renameat2's flags: a second link places the file.
    Sys.renameat2 = [](int, const char*, int, const char*, unsigned) {
        errno = EINVAL;
        return -1;
    };
    ASSERT_NE(Create("Application", "Ed", "Exec=x", other), 0u);
    EXPECT_EQ(ReadAll(other + "/Ed.desktop"), "[Desktop Entry]\nType=Application\nName=Ed\nExec=x\n");
    // Another process makes the file between the check and the move.
    static std::string raced;
    raced = other + "/Raced.desktop";
    Sys.renameat2 = [](int fd, const char* from, int fd2, const char* to, unsigned flags) {
        std::ofstream(raced) << "theirs";
        return LinuxSystemCalls.renameat2(fd, from, fd2, to, flags);
    };
    EXPECT_EQ(Create("Application", "Raced", "Exec=x", other), 0u);
    EXPECT_EQ(ReadAll(raced), "theirs");
    RestoreSystemCall();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(other)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u);  // no temporary file stays behind
}

TEST_F(Shell, ABusyLockFailsTheChangeAfterItsWait) {
    ASSERT_TRUE(WinRegisterObjectClass("Held", "m"));
    const int other = open((data + "/vormelak/lock").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    // The wait's clock runs a second a reading, so the five seconds pass at once.
    Sys.clock_gettime = [](clockid_t id, timespec* now) {
        static long seconds = 0;
        if (id != CLOCK_MONOTONIC) return LinuxSystemCalls.clock_gettime(id, now);
        *now = {++seconds, 0};
        return 0;
    };
    EXPECT_FALSE(WinRegisterObjectClass("Waiting", "m"));
    EXPECT_EQ(Create("Application", "L", "Exec=x;OBJECTID=<L>", this->other), 0u);
    EXPECT_FALSE(Exists(this->other + "/L.desktop"));
    close(other);
    RestoreSystemCall();
    EXPECT_TRUE(WinRegisterObjectClass("Waiting", "m"));
}

TEST_F(Shell, Classes) {
    EXPECT_TRUE(WinRegisterObjectClass("MyClass", "mymod"));
    EXPECT_TRUE(WinRegisterObjectClass("Second", "mod2"));
    EXPECT_TRUE(WinRegisterObjectClass("MyClass", "newmod"));  // again: its module replaced
    EXPECT_EQ(ReadAll(data + "/vormelak/classes"), "MyClass newmod\nSecond mod2\n");
    const std::string refused[][2] = {
        {"Application", "m"},
        {"Folder", "m"},
        {"Link", "VORMELAK"},
        {"my class", "m"},
        {"c", "m m"},
        {"c\t", "m"},
        {"c\x7f", "m"},
        {"\xff", "m"},
        {"c", "\xc3"},
        {"", "m"},
        {"c", ""},
        {std::string(250, 'c'), std::string(249, 'm')},  // 501 bytes with the blank and the NUL
    };
    for (const auto& r : refused) EXPECT_FALSE(WinRegisterObjectClass(r[0].c_str(), r[1].c_str())) << r[0];
    EXPECT_TRUE(WinRegisterObjectClass(std::string(249, 'c').c_str(), std::string(249, 'm').c_str()));  // 500
    EXPECT_TRUE(WinRegisterObjectClass("\xc3\xa4-Klasse", "m\xc3\xb6"));                                // any UTF-8

    EXPECT_FALSE(WinDeregisterObjectClass("Application"));
    EXPECT_FALSE(WinDeregisterObjectClass("Unknown"));
    EXPECT_FALSE(WinDeregisterObjectClass("myclass"));  // exact names
    EXPECT_TRUE(WinDeregisterObjectClass(std::string(249, 'c').c_str()));
    EXPECT_TRUE(WinDeregisterObjectClass("MyClass"));
    EXPECT_FALSE(WinDeregisterObjectClass("MyClass"));
    EXPECT_EQ(ReadAll(data + "/vormelak/classes"), "Second mod2\n\xc3\xa4-Klasse m\xc3\xb6\n");

    // Lines written by hand that are no class are kept, and not listed.
    WriteAll(data + "/vormelak/classes", "Second mod2\n# mine\nApplication fake\nThird m3\n");
    EXPECT_TRUE(WinRegisterObjectClass("Fourth", "m4"));
    EXPECT_EQ(ReadAll(data + "/vormelak/classes"), "Second mod2\n# mine\nApplication fake\nThird m3\nFourth m4\n");
}

std::vector<std::string> Listed(OBJCLASS* buffer) {
    std::vector<std::string> out;
    for (const OBJCLASS* c = buffer; c != nullptr; c = c->pNext)
        out.push_back(std::string(c->pszClassName) + " " + c->pszModName);
    return out;
}

TEST_F(Shell, EnumeratingClasses) {
    std::uint32_t size = 0;
    ASSERT_TRUE(WinEnumObjectClasses(nullptr, &size));
    std::vector<OBJCLASS> buffer(size / sizeof(OBJCLASS) + 1);
    ASSERT_TRUE(WinEnumObjectClasses(buffer.data(), &size));
    EXPECT_EQ(Listed(buffer.data()),
              (std::vector<std::string>{"Application VORMELAK", "Link VORMELAK", "Folder VORMELAK"}));

    ASSERT_TRUE(WinRegisterObjectClass("MyClass", "mymod"));
    std::uint32_t full = 0;
    ASSERT_TRUE(WinEnumObjectClasses(nullptr, &full));
    std::vector<OBJCLASS> big(full / sizeof(OBJCLASS) + 1);
    std::uint32_t exact = full;
    ASSERT_TRUE(WinEnumObjectClasses(big.data(), &exact));
    EXPECT_EQ(Listed(big.data()).back(), "MyClass mymod");
    EXPECT_EQ(exact, full);
    // Texts lie inside the buffer, after the records.
    const char* start = reinterpret_cast<const char*>(big.data());
    EXPECT_GE(big[3].pszModName, start + 4 * sizeof(OBJCLASS));
    EXPECT_LT(big[3].pszModName + 5, start + full);

    // A class recorded after the size was asked for does not overflow it.
    std::uint32_t old = size;
    std::vector<OBJCLASS> small(size / sizeof(OBJCLASS) + 1);
    ASSERT_TRUE(WinEnumObjectClasses(small.data(), &old));
    EXPECT_EQ(Listed(small.data()).size(), 3u);
    std::uint32_t tiny = 4;
    EXPECT_FALSE(WinEnumObjectClasses(big.data(), &tiny));
}

TEST_F(Shell, RecordingClassesAtOnceLosesNone) {
    std::vector<std::thread> threads;
    std::atomic<int> recorded = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &recorded] {
            for (int i = 0; i < 25; ++i) {
                const std::string name = "C" + std::to_string(t) + "_" + std::to_string(i);
                if (WinRegisterObjectClass(name.c_str(), "m")) ++recorded;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(recorded.load(), 100);
    std::uint32_t size = 0;
    ASSERT_TRUE(WinEnumObjectClasses(nullptr, &size));
    std::vector<OBJCLASS> buffer(size / sizeof(OBJCLASS) + 1);
    ASSERT_TRUE(WinEnumObjectClasses(buffer.data(), &size));
    EXPECT_EQ(Listed(buffer.data()).size(), 103u);
}

}  // namespace
