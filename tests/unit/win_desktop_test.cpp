// SPDX-License-Identifier: MIT
// The desktop shell on Linux, on real folders: objects as desktop entries and
// folders, finding them again, the creation flags, what is refused and left
// alone, failures on the way, and the class registry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop_records.h"
#include "host/linux/desktop/desktop.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"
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

// Counts the listings of the folders given, as a look through them makes
// them; the listings of any other folder (the shell's own, say) pass uncounted.
struct Listings {
    static inline std::vector<std::pair<dev_t, ino_t>> folders;
    static inline unsigned count = 0;
    explicit Listings(std::initializer_list<std::string> paths) {
        folders.clear();
        count = 0;
        for (const std::string& p : paths) {
            struct stat st;
            if (stat(p.c_str(), &st) == 0) folders.emplace_back(st.st_dev, st.st_ino);
        }
        Sys.getdents64 = [](int fd, void* buffer, std::size_t size) {
            struct stat st;
            if (LinuxSystemCalls.fstat(fd, &st) == 0 &&
                std::find(folders.begin(), folders.end(), std::pair(st.st_dev, st.st_ino)) != folders.end())
                ++count;
            return LinuxSystemCalls.getdents64(fd, buffer, size);
        };
    }
    ~Listings() { Sys.getdents64 = LinuxSystemCalls.getdents64; }
    Listings(const Listings&) = delete;
    Listings& operator=(const Listings&) = delete;
};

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

// A folder's title may hold '/': its directory has '_' in its place, its
// Name the title as given.
TEST_F(Shell, AFolderTitledWithASlash) {
    const std::string box = other + "/Backup_Restore";
    const HOBJECT h = Create("Folder", "Backup/Restore", "OBJECTID=<BACKUP>", other);
    ASSERT_NE(h, 0u);
    EXPECT_NE(ReadAll(box + "/.directory").find("\nName=Backup/Restore\n"), std::string::npos);
    EXPECT_EQ(h, WinQueryObject(box.c_str()));
    // Objects go into it by its identifier.
    ASSERT_NE(Create("Application", "Save", "Exec=true;OBJECTID=<SAVE>", "<BACKUP>"), 0u);
    EXPECT_TRUE(Exists(box + "/SAVE.desktop"));
    // The title and the name of its directory are one folder.
    EXPECT_EQ(Create("Folder", "Backup/Restore", "", other), 0u);
    EXPECT_EQ(Create("Folder", "Backup_Restore", "", other), 0u);
    ASSERT_NE(Create("Folder", "Backup/Restore", "Comment=both", other, CO_UPDATEIFEXISTS), 0u);
    EXPECT_NE(ReadAll(box + "/.directory").find("Comment=both\n"), std::string::npos);
    EXPECT_TRUE(WinDestroyObject(WinQueryObject("<SAVE>")));
    EXPECT_TRUE(WinDestroyObject(h));
    EXPECT_FALSE(Exists(box));
    // No title leaves its location.
    ASSERT_NE(Create("Folder", "../x", "", other), 0u);
    EXPECT_TRUE(Exists(other + "/.._x/.directory"));
    EXPECT_FALSE(Exists(dir.path + "/x"));
}

// <DESKTOP> and <APPLICATIONS> are objects too: their folders' own entries
// take keys (the folder made when missing), and neither is ever destroyed.
TEST_F(Shell, TheDesktopAndTheApplicationsFolderAsObjects) {
    const HOBJECT top = WinQueryObject("<DESKTOP>");
    const HOBJECT menu = WinQueryObject("<APPLICATIONS>");
    ASSERT_NE(top, 0u);
    ASSERT_NE(menu, 0u);
    EXPECT_NE(top, menu);
    EXPECT_EQ(WinQueryObject("<DESKTOP>"), top);
    EXPECT_EQ(WinQueryObject("<desktop>"), 0u);  // the two are written as they are

    // Refused keys make nothing, not even the missing folder.
    const auto before = Tree(dir.path);
    EXPECT_FALSE(SetData(menu, "Terminal=true"));    // an Application's key
    EXPECT_FALSE(SetData(menu, "OBJECTID=<MENU>"));  // its identifier is fixed
    EXPECT_TRUE(SetData(menu, ""));
    EXPECT_EQ(Tree(dir.path), before);

    EXPECT_TRUE(SetData(menu, "Comment=the menu"));
    EXPECT_EQ(ReadAll(data + "/applications/.directory"),
              "[Desktop Entry]\nType=Directory\nName=applications\nComment=the menu\n");
    EXPECT_TRUE(SetData(menu, "Icon=folder"));
    EXPECT_EQ(ReadAll(data + "/applications/.directory"),
              "[Desktop Entry]\nType=Directory\nName=applications\nComment=the menu\nIcon=folder\n");

    // The desktop is looked up when it is used: where user-dirs.dirs says
    // now, through the user's own link.
    ASSERT_EQ(mkdir((other + "/real").c_str(), 0755), 0);
    ASSERT_EQ(symlink((other + "/real").c_str(), (home + "/Bureau").c_str()), 0);
    WriteAll(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_TRUE(SetData(top, "Comment=top"));
    EXPECT_EQ(ReadAll(other + "/real/.directory"), "[Desktop Entry]\nType=Directory\nName=real\nComment=top\n");
    EXPECT_FALSE(Exists(desktop));

    // Never destroyed: by its identifier, nor by its path, holding nothing
    // but its entry.
    EXPECT_FALSE(WinDestroyObject(top));
    EXPECT_FALSE(WinDestroyObject(menu));
    EXPECT_FALSE(WinDestroyObject(WinQueryObject((data + "/applications").c_str())));
    EXPECT_FALSE(WinDestroyObject(WinQueryObject((other + "/real").c_str())));
    EXPECT_TRUE(Exists(data + "/applications/.directory"));
    EXPECT_TRUE(Exists(other + "/real/.directory"));

    // No other object takes their identifiers.
    EXPECT_EQ(Create("Application", "D", "Exec=true;OBJECTID=<DESKTOP>", other), 0u);
    EXPECT_EQ(Create("Folder", "A", "OBJECTID=<APPLICATIONS>", other), 0u);
    const HOBJECT x = Create("Application", "X", "Exec=true;OBJECTID=<X>", other);
    ASSERT_NE(x, 0u);
    EXPECT_FALSE(SetData(x, "OBJECTID=<DESKTOP>"));
    EXPECT_EQ(WinQueryObject("<X>"), x);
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
        {"Folder", "..", "", o, 0},
        {"Folder", "a\\b", "", o, 0},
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

// A folder may be named like an entry file: the folder and an entry that
// later takes its name are two objects, each with a handle of its own.
TEST_F(Shell, AFolderAndAnEntryOfOneNameHaveHandlesOfTheirOwn) {
    const std::string path = other + "/x.desktop";
    ASSERT_NE(Create("Folder", "x.desktop", "", other), 0u);
    const HOBJECT folder = WinQueryObject(path.c_str());
    ASSERT_NE(folder, 0u);
    ASSERT_EQ(unlink((path + "/.directory").c_str()), 0);
    ASSERT_EQ(rmdir(path.c_str()), 0);
    WriteAll(path, "[Desktop Entry]\nType=Application\nName=x\n");
    const HOBJECT entry = WinQueryObject(path.c_str());
    ASSERT_NE(entry, 0u);
    EXPECT_NE(entry, folder);
    EXPECT_TRUE(SetData(entry, "Comment=an entry"));
    EXPECT_FALSE(SetData(folder, "Comment=a folder"));  // that folder is gone
    EXPECT_EQ(ReadAll(path), "[Desktop Entry]\nType=Application\nName=x\nComment=an entry\n");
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

    // A script's own key spelt like the key that keeps the pairs is kept as
    // any other of its keys, and sets no pair.
    for (const std::string setup : {"Exec=prog;Environment=A=1", "Environment=x y", "Environment=A=1;Exec=prog"}) {
        const HOBJECT kept = Create("Application", "Kept", setup, other);
        ASSERT_NE(kept, 0u) << setup;
        const std::string text = ReadAll(other + "/Kept.desktop");
        EXPECT_NE(text.find("\nX-Vormelak-ENVIRONMENT="), std::string::npos) << text;
        EXPECT_EQ(text.find("env"), std::string::npos) << text;
        EXPECT_EQ(text.find("X-Vormelak-Environment"), std::string::npos) << text;
        ASSERT_TRUE(WinDestroyObject(kept));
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
        const Listings listed{desktop, data + "/applications"};
        const HOBJECT h = Create("Application", "New", "Exec=x;OBJECTID=<NEW>", "<DESKTOP>");
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(SetData(WinQueryObject("<NEW>"), "Comment=c"));
        EXPECT_TRUE(SetData(h, "OBJECTID=<RENAMED>"));
        EXPECT_TRUE(WinDestroyObject(WinQueryObject("<RENAMED>")));
        EXPECT_EQ(WinQueryObject("<NONE>"), 0u);
        EXPECT_EQ(Create("Application", "F", "Exec=x;OBJECTID=<A7>", "<APPLICATIONS>"), 0u);  // taken
        EXPECT_EQ(listed.count, 0u) << "a folder was looked through";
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

// The shell's lock as another process holds it: through a description of its own.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const std::string& shell) {
        fd = open((shell + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    void Release() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~HeldLock() { Release(); }
};

// A ticket of the shell's waiting writers, as another process's: on the byte
// of its step in the file "turns" (steps of 4 ms, a cycle of 4,096 steps).
int Ticket(int fd, int command, short type, std::int64_t step, std::int64_t count = 1) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = step % 4096;
    lock.l_len = count;
    if (fcntl(fd, command, &lock) != 0) return -1;
    return lock.l_type;
}
bool AnyTicket(int fd) { return Ticket(fd, F_OFD_GETLK, F_WRLCK, 0, 4096) != F_UNLCK; }

// The turns' clock: milliseconds of the monotonic clock (the real time runs
// on), and each pause of a waiting writer moves it on by `pauseMs` and runs
// `onPause`.
std::int64_t turnMs = 0;
std::int64_t pauseMs = 1;
int pauses = 0;
std::function<void()> onPause;

volatile sig_atomic_t halts = 0;
void CountHalt(int) { halts = halts + 1; }

class ShellTurns : public Shell {
  protected:
    std::string shell = data + "/vormelak";
    int turns = -1;  // another writer's description of "turns"
    struct sigaction savedInt {};
    void SetUp() override {
        Shell::SetUp();
        ASSERT_TRUE(WinRegisterObjectClass("First", "m"));  // the shell's folder, its lock and turns
        turns = open((shell + "/turns").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(turns, 0);
        turnMs = 1000000;
        pauseMs = 1;
        pauses = 0;
        onPause = nullptr;
        halts = 0;
        Sys.clock_gettime = [](clockid_t id, timespec* now) {
            if (id != CLOCK_MONOTONIC) return LinuxSystemCalls.clock_gettime(id, now);
            *now = {static_cast<time_t>(turnMs / 1000), static_cast<long>(turnMs % 1000) * 1000000};
            return 0;
        };
        Sys.clock_nanosleep = [](clockid_t, int, const timespec*, timespec*) {
            ++pauses;
            turnMs += pauseMs;
            if (onPause) onPause();
            return 0;
        };
        struct sigaction count {};
        count.sa_handler = CountHalt;
        sigemptyset(&count.sa_mask);
        sigaction(SIGINT, &count, &savedInt);
    }
    void TearDown() override {
        onPause = nullptr;
        sigaction(SIGINT, &savedInt, nullptr);
        if (turns >= 0) close(turns);
    }
    std::int64_t Step() const { return turnMs / 4; }
};

// A writer waits for a lock held, however long (here a thousand seconds of
// the clock, far past the five seconds a wait once had), holding a ticket
// meanwhile; then writes. Both kinds of writers: the registry and objects.
TEST_F(ShellTurns, AWriterWaitsItsTurnHoweverLongTheLockIsHeld) {
    pauseMs = 1000;
    for (const bool object : {false, true}) {
        SCOPED_TRACE(object ? "an object" : "a class");
        HeldLock held(shell);
        pauses = 0;
        bool ticket = false;
        onPause = [&] {
            if (pauses == 1) ticket = AnyTicket(turns);
            if (pauses == 1000) held.Release();
        };
        if (object) {
            EXPECT_NE(Create("Application", "L", "Exec=x;OBJECTID=<L>", other), 0u);
            EXPECT_TRUE(Exists(other + "/L.desktop"));
        } else {
            EXPECT_TRUE(WinRegisterObjectClass("Waiting", "m"));
        }
        EXPECT_EQ(pauses, 1000);
        EXPECT_TRUE(ticket) << "a waiting writer holds a ticket";
        EXPECT_FALSE(AnyTicket(turns)) << "and gives it back";
    }
}

// A writer that finds an earlier writer waiting waits behind it, though the
// lock is free; a later one does not hold it back.
TEST_F(ShellTurns, AWriterWaitsBehindOneThatBeganToWaitBefore) {
    ASSERT_EQ(Ticket(turns, F_OFD_SETLK, F_RDLCK, Step() - 1), F_RDLCK);
    const std::int64_t began = Step();
    bool ownTicket = false;
    onPause = [&] {
        if (pauses == 1) ownTicket = Ticket(turns, F_OFD_GETLK, F_WRLCK, began) != F_UNLCK;
        if (pauses == 3) Ticket(turns, F_OFD_SETLK, F_UNLCK, began - 1);
    };
    EXPECT_TRUE(WinRegisterObjectClass("Second", "m"));
    EXPECT_EQ(pauses, 3);
    EXPECT_TRUE(ownTicket);
    EXPECT_FALSE(AnyTicket(turns));

    pauses = 0;
    onPause = nullptr;
    ASSERT_EQ(Ticket(turns, F_OFD_SETLK, F_RDLCK, Step()), F_RDLCK);
    ASSERT_EQ(Ticket(turns, F_OFD_SETLK, F_RDLCK, Step() + 3), F_RDLCK);
    EXPECT_TRUE(WinRegisterObjectClass("Third", "m"));
    EXPECT_EQ(pauses, 0);
}

// A ticket whose writer stopped while it waited keeps its precedence for 2.5
// seconds only: the writers behind it go on then.
TEST_F(ShellTurns, ATicketHeldTooLongIsPassedOver) {
    ASSERT_EQ(Ticket(turns, F_OFD_SETLK, F_RDLCK, Step() - 1), F_RDLCK);
    pauseMs = 100;
    EXPECT_TRUE(WinRegisterObjectClass("Second", "m"));
    EXPECT_GE(pauses, 24);
    EXPECT_LE(pauses, 26);
}

// A halt ends the wait: the call fails, writes nothing and gives its ticket
// back; the halt is passed on to the interpreter's handler.
TEST_F(ShellTurns, AHaltEndsTheWait) {
    HeldLock held(shell);
    onPause = [] {
        if (pauses % 3 == 0) raise(SIGINT);
    };
    const auto before = Tree(dir.path);
    EXPECT_EQ(Create("Application", "L", "Exec=x;OBJECTID=<L>", other), 0u);
    EXPECT_FALSE(WinRegisterObjectClass("Halted", "m"));  // a halt of its own
    EXPECT_EQ(halts, 2);
    EXPECT_EQ(Tree(dir.path), before);
    EXPECT_FALSE(AnyTicket(turns));
    held.Release();
    onPause = nullptr;
    EXPECT_NE(Create("Application", "L", "Exec=x;OBJECTID=<L>", other), 0u);
}

// A lookup records what a look through a folder found only under a lock that
// is free and that nobody waits for: it never waits, nor goes before a writer
// that waits.
TEST_F(ShellTurns, ALookupNeverWaitsForTheLock) {
    ASSERT_NE(Create("Application", "A", "Exec=x;OBJECTID=<A>", "<DESKTOP>"), 0u);
    WriteAll(desktop + "/theirs.txt", "another program's");
    const std::string index = Index();
    {
        HeldLock held(shell);
        EXPECT_EQ(WinQueryObject("<NONE>"), 0u);
    }
    ASSERT_EQ(Ticket(turns, F_OFD_SETLK, F_RDLCK, Step() - 1), F_RDLCK);
    EXPECT_EQ(WinQueryObject("<NONE>"), 0u);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(Index(), index) << "nothing recorded";
    EXPECT_NE(WinQueryObject("<A>"), 0u);
}

// A lookup that looks through a folder another program changed records what
// it found, the folder's times with it, so that the next lookup, in this
// process or a new one (which reads the index), does not look again.
TEST_F(Shell, ALookupThatMissesRecordsWhatItFound) {
    for (const std::string n : {"1", "2", "3"})
        ASSERT_NE(Create("Application", "A" + n, "Exec=x;OBJECTID=<A" + n + ">", "<DESKTOP>"), 0u);
    ASSERT_NE(Create("Application", "App", "Exec=x;OBJECTID=<APP>", "<APPLICATIONS>"), 0u);
    WriteAll(desktop + "/theirs.desktop", "[Desktop Entry]\nType=Application\nName=T\nX-Vormelak-ObjectId=<THEIRS>\n");
    for (const char* lookup : {"a query", "a location"}) {
        SCOPED_TRACE(lookup);
        ASSERT_EQ(unlink((desktop + "/theirs.desktop").c_str()), 0);
        WriteAll(desktop + "/theirs.desktop",
                 "[Desktop Entry]\nType=Application\nName=T\nX-Vormelak-ObjectId=<THEIRS>\n");
        const auto miss = [&] {
            if (std::string(lookup) == "a query") return WinQueryObject("<NOPE>") == 0;
            return Create("Application", "N", "Exec=x", "<NOPE>") == 0;
        };
        {
            const Listings listed{desktop};
            EXPECT_TRUE(miss());
            EXPECT_GT(listed.count, 0u) << "the changed folder is looked through";
        }
        {
            const Listings listed{desktop};
            EXPECT_TRUE(miss());
            EXPECT_EQ(listed.count, 0u) << "and not again";
        }
        // The index holds the folder as it is now, and what the look found.
        struct stat st;
        ASSERT_EQ(stat(desktop.c_str(), &st), 0);
        const auto ns = [](const timespec& t) {
            return static_cast<unsigned long long>(t.tv_sec) * 1000000000ull +
                   static_cast<unsigned long long>(t.tv_nsec);
        };
        char mark[80];
        std::snprintf(mark, sizeof mark, "#folder %020llu %020llu %020llu ", static_cast<unsigned long long>(st.st_ino),
                      ns(st.st_mtim), ns(st.st_ctim));
        EXPECT_NE(Index().find(mark + desktop + "\n"), std::string::npos) << Index();
        EXPECT_NE(Index().find("<THEIRS>\t" + desktop + "/theirs.desktop\n"), std::string::npos) << Index();
    }
}

// A folder object is refused where the way to it leads through a link: a
// link in its own place, or a folder above it replaced by a link since. Its
// identifier then names no object, and nothing is written where the link
// leads.
TEST_F(Shell, AFolderReachedThroughALinkIsRefused) {
    const std::string outside = dir.path + "/outside";
    for (const bool parent : {true, false}) {
        SCOPED_TRACE(parent ? "a linked parent" : "a linked folder");
        ASSERT_NE(Create("Folder", "F4", "OBJECTID=<F4>", "<DESKTOP>"), 0u);
        ASSERT_NE(Create("Folder", "F5", "OBJECTID=<F5>", "<F4>"), 0u);
        ASSERT_NE(Create("Application", "In", "Exec=x;OBJECTID=<IN5>", "<F5>"), 0u);
        if (parent) {
            ASSERT_EQ(rename((desktop + "/F4").c_str(), outside.c_str()), 0);
            ASSERT_EQ(symlink(outside.c_str(), (desktop + "/F4").c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
            ASSERT_EQ(rename((desktop + "/F4/F5").c_str(), (outside + "/F5").c_str()), 0);
            ASSERT_EQ(symlink((outside + "/F5").c_str(), (desktop + "/F4/F5").c_str()), 0);
        }
        const auto before = Tree(outside);
        EXPECT_EQ(Create("Application", "X", "Exec=x", "<F5>"), 0u);
        EXPECT_EQ(Create("Folder", "Sub", "", "<F5>"), 0u);
        EXPECT_EQ(WinQueryObject("<F5>"), 0u);
        EXPECT_EQ(WinQueryObject("<IN5>"), 0u);
        EXPECT_FALSE(SetData(WinQueryObject("<IN5>"), "Comment=c"));
        EXPECT_EQ(Tree(outside), before);
        scratch::RemoveTree(outside);
        scratch::RemoveTree(desktop);
        ASSERT_EQ(unlink((data + "/vormelak/objects").c_str()), 0);
    }
    // A desktop folder moved elsewhere behind a link is the user's own: its
    // objects are found, in folders too, and made there.
    ASSERT_NE(Create("Folder", "F4", "OBJECTID=<F4>", "<DESKTOP>"), 0u);
    ASSERT_NE(Create("Folder", "F5", "OBJECTID=<F5>", "<F4>"), 0u);
    ASSERT_EQ(rename(desktop.c_str(), outside.c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), desktop.c_str()), 0);
    EXPECT_NE(WinQueryObject("<F5>"), 0u);
    EXPECT_NE(Create("Application", "X", "Exec=x", "<F5>"), 0u);
    EXPECT_TRUE(Exists(outside + "/F4/F5/X.desktop"));
}

// A script's own keys (kept as X-Vormelak-KEY) are one key in any case: the
// spelling first written stays, the last value wins, in one call or several;
// an entry that holds two spellings already keeps the first.
TEST_F(Shell, KeptKeysMatchWithoutRegardToCase) {
    const HOBJECT h = Create("Folder", "F1", "OBJECTID=<F1>;OPEN=DEFAULT;", "<DESKTOP>");
    ASSERT_NE(h, 0u);
    const std::string file = desktop + "/F1/.directory";
    EXPECT_TRUE(SetData(WinQueryObject("<F1>"), "Open=Icon;"));
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Directory\nName=F1\nX-Vormelak-ObjectId=<F1>\nX-Vormelak-OPEN=Icon\n");
    EXPECT_TRUE(SetData(h, "iconpos=1;ICONPOS=2;IconPos=3;"));
    EXPECT_NE(ReadAll(file).find("X-Vormelak-OPEN=Icon\nX-Vormelak-iconpos=3\n"), std::string::npos) << ReadAll(file);
    EXPECT_NE(Create("Folder", "F1", "OBJECTID=<F1>;open=Details", "<DESKTOP>", CO_UPDATEIFEXISTS), 0u);
    EXPECT_NE(ReadAll(file).find("X-Vormelak-OPEN=Details\n"), std::string::npos) << ReadAll(file);
    // An older entry with two spellings: the first takes the value, the other goes.
    WriteAll(file,
             "[Desktop Entry]\nType=Directory\nName=F1\nX-Vormelak-ObjectId=<F1>\nX-Vormelak-OPEN=a\n"
             "Comment=c\nX-Vormelak-Open=b\n");
    EXPECT_TRUE(SetData(h, "OPEN=z"));
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Directory\nName=F1\nX-Vormelak-ObjectId=<F1>\nX-Vormelak-OPEN=z\n"
              "Comment=c\n");
    // The format's keys, other X- keys and the library's own keep their case.
    EXPECT_TRUE(SetData(h, "X-Mine=1;X-MINE=2;ENVIRONMENT=e;SET A=1"));
    EXPECT_NE(ReadAll(file).find("X-Mine=1\nX-MINE=2\nX-Vormelak-ENVIRONMENT=e\nX-Vormelak-Environment=A=1\n"),
              std::string::npos)
        << ReadAll(file);
}

// A temporary file that a killed writer left beside an entry, the index or
// the registry is removed by the next writer there once it is older than a
// minute; a younger one, and every name not made as the writers make theirs,
// stays.
TEST_F(Shell, TemporaryFilesOfAKilledWriterGo) {
    ASSERT_NE(Create("Application", "A", "Exec=x;OBJECTID=<A>", other), 0u);
    ASSERT_NE(Create("Folder", "Box", "OBJECTID=<BOX>", other), 0u);
    const std::string shell = data + "/vormelak/";
    const std::string o = other + "/";
    struct Leftover {
        std::string path;
        bool old, goes;
    };
    const Leftover leftovers[] = {
        {shell + ".objects.0123456789ab", true, true},
        {shell + ".classes.00000000cafe", true, true},
        {o + ".A.desktop.0123456789ab", true, true},
        {o + ".Gone.desktop.fedcba987654", true, true},
        {o + "." + std::string(200, 'x') + ".0123456789ab", true, true},  // of a long name, cut
        {o + "Box/..directory.00000000000f", true, true},
        {o + ".B.desktop.0123456789ab", false, false},  // its writer may live
        {o + ".notes.0123456789ab", true, false},
        {o + ".A.desktop.0123456789AB", true, false},
        {o + ".A.desktop.0123456789a", true, false},
        {o + ".A.desktop.0123456789abc", true, false},
        {o + "A.desktop.0123456789ab", true, false},
        {o + "..0123456789ab", true, false},
        {shell + ".lock.0123456789ab", true, false},
    };
    const timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    for (const Leftover& l : leftovers) {
        WriteAll(l.path, "half");
        if (l.old) {
            ASSERT_EQ(utimensat(AT_FDCWD, l.path.c_str(), twoMinutesAgo, 0), 0) << l.path;
        }
    }
    // Neither a link nor a folder of that name is removed.
    ASSERT_EQ(symlink((o + ".A.desktop.0123456789ab").c_str(), (o + ".L.desktop.0123456789ab").c_str()), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (o + ".L.desktop.0123456789ab").c_str(), twoMinutesAgo, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(mkdir((o + ".D.desktop.0123456789ab").c_str(), 0755), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (o + ".D.desktop.0123456789ab").c_str(), twoMinutesAgo, 0), 0);

    EXPECT_TRUE(SetData(WinQueryObject("<A>"), "Comment=c"));
    EXPECT_TRUE(SetData(WinQueryObject("<BOX>"), "Comment=c"));
    for (const Leftover& l : leftovers) EXPECT_EQ(Exists(l.path), !l.goes) << l.path;
    EXPECT_TRUE(Exists(o + ".L.desktop.0123456789ab"));
    EXPECT_TRUE(Exists(o + ".D.desktop.0123456789ab"));

    // A folder that holds nothing but its entry and an old leftover goes; one
    // with a young leftover (a write under way) stays.
    for (const bool old : {false, true}) {
        const std::string leftover = o + "Box/..directory.00000000000e";
        WriteAll(leftover, "half");
        if (old) {
            ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), twoMinutesAgo, 0), 0);
        }
        EXPECT_EQ(WinDestroyObject(WinQueryObject("<BOX>")), old);
        EXPECT_EQ(Exists(o + "Box/.directory"), !old);
        EXPECT_EQ(Exists(leftover), !old);
    }
}

// A large desktop folder is not listed by every writer: its leftovers go when
// a lookup looks through it, which follows every change the library did not
// make itself; while one is young the folder is looked through again.
TEST_F(Shell, TemporaryFilesInALargeDesktopFolderGoWhenItIsLookedThrough) {
    ASSERT_NE(Create("Application", "A", "Exec=x;OBJECTID=<A>", "<DESKTOP>"), 0u);
    for (int i = 0; i < 600; ++i)
        WriteAll(desktop + "/another-programs-file-with-a-long-name-" + std::to_string(i), "");
    const std::string old = desktop + "/.Old.desktop.0123456789ab", young = desktop + "/.Young.desktop.0123456789ab";
    WriteAll(old, "half");
    WriteAll(young, "half");
    const timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), twoMinutesAgo, 0), 0);
    {
        const Listings listed{desktop};
        EXPECT_TRUE(SetData(WinQueryObject("<A>"), "Comment=c"));
        EXPECT_EQ(listed.count, 0u) << "a write does not list the large folder";
    }
    EXPECT_TRUE(Exists(old));
    EXPECT_EQ(WinQueryObject("<NOPE>"), 0u);
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(young));
    {
        const Listings listed{desktop};
        EXPECT_EQ(WinQueryObject("<NOPE>"), 0u);
        EXPECT_GT(listed.count, 0u) << "looked through again while a young one is there";
    }
    ASSERT_EQ(utimensat(AT_FDCWD, young.c_str(), twoMinutesAgo, 0), 0);
    EXPECT_EQ(WinQueryObject("<NOPE>"), 0u);
    EXPECT_FALSE(Exists(young));
    // The removal changed the folder: one more look, then none.
    for (const unsigned looks : {1u, 0u}) {
        const Listings listed{desktop};
        EXPECT_EQ(WinQueryObject("<NOPE>"), 0u);
        EXPECT_EQ(listed.count > 0, looks > 0);
    }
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

// Aliases: another desktop's classes, places and keys taken as this one's,
// read afresh from the user's file on every call.
class AliasedShell : public Shell {
  protected:
    std::string aliases = config + "/vormelak/aliases";
    std::string traceFile = dir.path + "/trace.log";
    scratch::Env trace{"VORMELAK_TRACE", traceFile};
    scratch::Env noSystem{"VORMELAK_SYSTEM_ALIASES", dir.path + "/no-system-aliases"};
    void SetUp() override {
        Shell::SetUp();
        ASSERT_EQ(mkdir((config + "/vormelak").c_str(), 0755), 0);
        WriteAll(aliases,
                 "# another desktop's names\n"
                 "class OldFolder = Folder\n"
                 "class OldProgram = Application\n"
                 "place <OLD_DESKTOP> = <DESKTOP>\n"
                 "place <OLD_TOOLS> = <VK_TOOLS>\n"
                 "key STARTDIR = Path\n"
                 "program EXENAME\n"
                 "arguments PARAMS\n");
    }
    std::string Trace() { return Exists(traceFile) ? ReadAll(traceFile) : ""; }
};

TEST_F(AliasedShell, AnInstallerOfAnotherDesktop) {
    const HOBJECT folder = Create("OldFolder", "Old Tools", "OBJECTID=<VK_TOOLS>", "<OLD_DESKTOP>");
    ASSERT_NE(folder, 0u);
    EXPECT_EQ(ReadAll(desktop + "/Old Tools/.directory"),
              "[Desktop Entry]\nType=Directory\nName=Old Tools\nX-Vormelak-ObjectId=<VK_TOOLS>\n");
    const HOBJECT program = Create("oldprogram", "Run It",
                                   "PARAMS=-v \"two words\" 50%;startdir=/tmp;EXENAME=/opt/old tools/run;"
                                   "OBJECTID=<VK_RUN>",
                                   "<OLD_TOOLS>");
    ASSERT_NE(program, 0u);
    const std::string file = desktop + "/Old Tools/VK_RUN.desktop";
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Application\nName=Run It\nPath=/tmp\nX-Vormelak-ObjectId=<VK_RUN>\n"
              "Exec=\"/opt/old tools/run\" -v \"two words\" 50%%\n");
    // Either key keeps what the Exec holds of the other; SET pairs stay before both.
    EXPECT_TRUE(SetData(program, "PARAMS=--quiet;SET LANG=C"));
    EXPECT_NE(ReadAll(file).find("\nExec=env LANG=C \"/opt/old tools/run\" --quiet\n"), std::string::npos);
    EXPECT_TRUE(SetData(program, "exename=/bin/echo"));
    EXPECT_NE(ReadAll(file).find("\nExec=env LANG=C /bin/echo --quiet\n"), std::string::npos);
    const std::string before = ReadAll(file);
    for (const std::string bad : {"EXENAME=", "PARAMS=\"open", "PARAMS=a\tb\x01"}) {
        EXPECT_FALSE(SetData(program, bad)) << bad;
        EXPECT_EQ(ReadAll(file), before) << bad;
    }
    // Pairs kept for later are applied once the program gives an Exec.
    const HOBJECT later = Create("OldProgram", "Later", "SET A=1", other);
    ASSERT_NE(later, 0u);
    EXPECT_TRUE(SetData(later, "EXENAME=/opt/run;PARAMS=x"));
    EXPECT_EQ(ReadAll(other + "/Later.desktop"),
              "[Desktop Entry]\nType=Application\nName=Later\nExec=env A=1 /opt/run x\n");
    // Arguments without a program, and a program for a folder, are refused.
    EXPECT_EQ(Create("OldProgram", "Args", "PARAMS=-v", other), 0u);
    EXPECT_EQ(Create("OldFolder", "Runs", "EXENAME=/bin/true", other), 0u);
    EXPECT_FALSE(Exists(other + "/Runs"));

    // The aliased identifiers find and destroy what they name; the desktop stays.
    EXPECT_EQ(WinQueryObject("<old_tools>"), folder);
    EXPECT_EQ(WinQueryObject("<OLD_DESKTOP>"), WinQueryObject("<DESKTOP>"));
    EXPECT_FALSE(WinDestroyObject(WinQueryObject("<OLD_DESKTOP>")));
    EXPECT_FALSE(WinDestroyObject(WinQueryObject("<OLD_TOOLS>")));  // not empty
    EXPECT_TRUE(WinDestroyObject(WinQueryObject("<VK_RUN>")));
    EXPECT_TRUE(WinDestroyObject(WinQueryObject("<OLD_TOOLS>")));
    EXPECT_TRUE(Exists(desktop));
    EXPECT_FALSE(Exists(desktop + "/Old Tools"));
    // No object takes an identifier an alias gives a place.
    EXPECT_EQ(Create("Folder", "Taken", "OBJECTID=<old_desktop>", other), 0u);
    const HOBJECT plain = Create("Folder", "Plain", "", other);
    ASSERT_NE(plain, 0u);
    EXPECT_FALSE(SetData(plain, "OBJECTID=<OLD_TOOLS>"));
    EXPECT_TRUE(SetData(plain, "OBJECTID=<VK_PLAIN>"));
    EXPECT_EQ(Trace(), "");

    // The file is read afresh: without it the names are unknown again.
    ASSERT_EQ(unlink(aliases.c_str()), 0);
    EXPECT_EQ(Create("OldFolder", "Old Tools", "", other), 0u);
    EXPECT_EQ(WinQueryObject("<OLD_DESKTOP>"), 0u);
    ASSERT_NE(Create("Application", "Plain", "Exec=nano;EXENAME=x;STARTDIR=/tmp", other), 0u);
    EXPECT_EQ(ReadAll(other + "/Plain.desktop"),
              "[Desktop Entry]\nType=Application\nName=Plain\nExec=nano\nX-Vormelak-EXENAME=x\n"
              "X-Vormelak-STARTDIR=/tmp\n");
}

TEST_F(AliasedShell, TheUsersFileWinsOverTheSystems) {
    const std::string system = dir.path + "/system-aliases";
    scratch::Env systemFile{"VORMELAK_SYSTEM_ALIASES", system};
    WriteAll(system, "class OldFolder = Application\nclass OldLink = Link\nkey STARTDIR = Comment\n");
    ASSERT_NE(Create("OldFolder", "Group", "", other), 0u);
    EXPECT_EQ(ReadAll(other + "/Group/.directory"), "[Desktop Entry]\nType=Directory\nName=Group\n");
    ASSERT_NE(Create("Application", "Ed", "Exec=nano;STARTDIR=/tmp", other), 0u);
    EXPECT_EQ(ReadAll(other + "/Ed.desktop"), "[Desktop Entry]\nType=Application\nName=Ed\nExec=nano\nPath=/tmp\n");
    ASSERT_NE(Create("OldLink", "Site", "URL=https://example.org/", other), 0u);
    EXPECT_TRUE(Exists(other + "/Site.desktop"));
}

TEST_F(AliasedShell, LoopsAndRecordedClassesAreRefusedAndTraced) {
    WriteAll(aliases,
             "class OldProgram = Application\n"
             "place <OLD_A> = <OLD_B>\n"
             "place <OLD_B> = <OLD_A>\n"
             "class OldGroup = OldFolder\n"
             "key STARTDIR Path\n");
    ASSERT_NE(Create("Folder", "A", "OBJECTID=<X_A>", other), 0u);
    EXPECT_EQ(Create("Application", "Ed", "Exec=nano", "<OLD_A>"), 0u);
    EXPECT_EQ(Create("OldGroup", "G", "", other), 0u);
    EXPECT_EQ(Trace(), aliases + ": line 4 ignored: a class is taken as Application, Link or Folder\n" + aliases +
                           ": line 5 ignored: not of a known form\n" + aliases +
                           ": line 2 ignored: its place is another place alias's name, which is never followed\n" +
                           aliases +
                           ": line 3 ignored: its place is another place alias's name, which is never followed\n");

    // A class the registry records is never taken as a built-in one.
    ASSERT_EQ(unlink(traceFile.c_str()), 0);
    ASSERT_TRUE(WinRegisterObjectClass("oldprogram", "OLDMOD"));
    EXPECT_EQ(Create("OldProgram", "Ed", "Exec=nano", other), 0u);
    EXPECT_FALSE(Exists(other + "/Ed.desktop"));
    EXPECT_NE(Trace().find(aliases + ": line 1 ignored: names a recorded class\n"), std::string::npos) << Trace();
    ASSERT_TRUE(WinDeregisterObjectClass("oldprogram"));
    EXPECT_NE(Create("OldProgram", "Ed", "Exec=nano", other), 0u);
}

}  // namespace
