// SPDX-License-Identifier: MIT
// Names in any case and names written the old way: the resolution of a
// native path against a real folder (exact, a miss, ties, a missing folder,
// a link, the drive's directory kept), the once-per-call reading of a folder,
// the host entries that take names, and the table of names to their forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/file_records.h"
#include "host/host.h"
#include "host/linux/base/change_count.h"
#include "host/linux/base/name_case.h"
#include "host/linux/base/path_model.h"
#include "host/linux/files/wildcard.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

namespace {

using namespace linux_host;
using scratch::Cwd;
using scratch::Env;
using scratch::TempDir;

// Holds the case setting at "blind" for the scope it is declared in. The constructor also begins a
// new call, so folder listings kept from an earlier step are not reused and counts of system calls
// start from nothing read.
struct Blind : Env {
    Blind() : Env("VORMELAK_CASE", "blind") { DosBeginCall(); }
};

// The folder every case resolves in: data/ (with notes.txt, sub/deep.txt),
// Notes.txt and NOTES.TXT side by side, a link LINKED -> data, a file.txt.
struct Folder : TempDir {
    // data/ has to come before the entries inside it. The link's target is relative, so it
    // resolves beside the link whatever name the scratch folder gets. Notes.txt and NOTES.TXT are
    // two files only on a file system that tells case apart, and the tie cases rest on that.
    Folder() : TempDir("names") {
        Dir("data");
        File("data/notes.txt");
        Dir("data/sub");
        File("data/sub/deep.txt");
        File("Notes.txt");
        File("NOTES.TXT");
        File("file.txt");
        EXPECT_EQ(symlink("data", (path + "/LINKED").c_str()), 0);
    }
};

TEST(CaseBlindResolution, ComponentByComponentAsOnDisk) {
    const Folder f;
    const Blind blind;
    // Both names are taken below the scratch folder, and changed is the expected return value:
    // true only when the path was rewritten. For the tie, "/notes.txt" has no exact entry and two
    // that fit without case; 'O' (0x4F) sorts before 'o' (0x6F), so NOTES.TXT is taken.
    struct Case {
        const char* asked;
        const char* spelt;
        bool changed;
    } cases[] = {
        {"/data/notes.txt", "/data/notes.txt", false},       // exact
        {"/DATA/notes.txt", "/data/notes.txt", true},        // one miss
        {"/Data/SUB/Deep.TXT", "/data/sub/deep.txt", true},  // every component
        {"/notes.txt", "/NOTES.TXT", true},                  // a tie: the first in byte order
        {"/Notes.txt", "/Notes.txt", false},                 // exact wins over the tie
        {"/NOSUCH/notes.txt", "/NOSUCH/notes.txt", false},   // a missing folder: kept as spelt
        {"/DATA/new.txt", "/data/new.txt", true},            // a new name below a known folder
        {"/DATA/NEWDIR/x", "/data/NEWDIR/x", true},          // nothing below a missing name
        {"/linked/NOTES.txt", "/LINKED/notes.txt", true},    // through a link, as the kernel goes
        {"/data/../FILE.TXT", "/data/../file.txt", true},    // ".." stays as it is
        {"/File.txt/x", "/file.txt/x", true},                // a file is no folder: the rest kept
        {"/data/", "/data/", false},
    };
    for (const Case& c : cases) {
        std::string path = f.path + c.asked;
        // The path is rewritten in place, so the result and the text are checked separately: a
        // false result must also leave the string as it was asked for.
        EXPECT_EQ(SpellAsOnDisk(path), c.changed) << c.asked;
        EXPECT_EQ(path, f.path + c.spelt) << c.asked;
    }
}

TEST(CaseBlindResolution, RelativeNamesAndTheFixedPart) {
    const Folder f;
    const Blind blind;
    const Cwd here(f.path);
    std::string relative = "DATA/Notes.Txt";
    EXPECT_TRUE(SpellAsOnDisk(relative));
    EXPECT_EQ(relative, "data/notes.txt");
    std::string bare = "FILE.txt";
    EXPECT_TRUE(SpellAsOnDisk(bare));
    EXPECT_EQ(bare, "file.txt");
    // The fixed part (a drive's directory) is never respelt, even where it
    // exists in another case only.
    std::string rooted = f.path + "/DATA/NOTES.txt";
    // The 5 is the length of "/DATA", so the fixed part ends just before "/NOTES.txt". The folder
    // exists only as data, so the name cannot be looked up below the fixed spelling, and the path
    // stays whole although data/notes.txt would fit both parts without case.
    const std::size_t fixed = f.path.size() + 5;
    EXPECT_FALSE(SpellAsOnDisk(rooted, fixed));
    EXPECT_EQ(rooted, f.path + "/DATA/NOTES.txt");
}

TEST(CaseBlindResolution, ExactUnlessTheSettingSaysBlind) {
    const Folder f;
    // The cast gives every element the type const char*; a bare nullptr among string literals
    // would leave the list without one element type. "blindly" shows that the whole value is
    // compared, not just its beginning.
    for (const char* setting : {static_cast<const char*>(nullptr), "", "exact", "blindly", "no"}) {
        const Env env("VORMELAK_CASE", setting);
        EXPECT_FALSE(CaseBlind()) << (setting ? setting : "(unset)");
        // With zeros for its arguments the object lets the calls through and counts them. The path
        // below would be respelt under "blind", so a count of 0 shows that the setting is tested
        // before the disk is touched.
        const faults::SystemCall stat("fstatat", 0, 0);
        std::string path = f.path + "/DATA/notes.txt";
        EXPECT_FALSE(SpellAsOnDisk(path));
        EXPECT_EQ(stat.Counted(), 0u) << "unset, nothing is looked at";
    }
    for (const char* setting : {"blind", "BLIND", "Blind"}) {
        // The value of the setting is itself read without regard to case.
        const Env env("VORMELAK_CASE", setting);
        EXPECT_TRUE(CaseBlind()) << setting;
    }
}

TEST(CaseBlindResolution, AnExactNameCostsOneStatusReadAndNoListing) {
    const Folder f;
    const Blind blind;
    // The whole path is tried as spelt with a single status read, and the walk through its
    // components starts only when that fails. Three components below the scratch folder therefore
    // still cost one read, and no folder is opened.
    const faults::SystemCall stat("fstatat", 0, 0);
    const faults::SystemCall open("openat", 0, 0);
    std::string path = f.path + "/data/sub/deep.txt";
    EXPECT_FALSE(SpellAsOnDisk(path));
    EXPECT_EQ(stat.Counted(), 1u);
    EXPECT_EQ(open.Counted(), 0u);
}

TEST(CaseBlindResolution, AFolderIsReadOncePerCallForItsMisses) {
    const TempDir big("names");
    for (int i = 0; i < 300; ++i) big.File("entry" + std::to_string(i) + ".txt");
    const Blind blind;
    const std::string folder = big.path;
    // Each of the 300 names exists only in lower case, so each lookup misses as spelt and needs
    // the folder's listing. The blocks below run in order and share that listing; each states
    // whether it may still be used.
    const auto lookUps = [&] {
        for (int i = 0; i < 300; ++i) {
            std::string path = folder + "/ENTRY" + std::to_string(i) + ".TXT";
            EXPECT_TRUE(SpellAsOnDisk(path));
        }
    };
    {
        const faults::SystemCall open("openat", 0, 0);
        lookUps();
        EXPECT_EQ(open.Counted(), 1u) << "one call: the folder opened once for 300 misses";
    }
    {
        const faults::SystemCall open("openat", 0, 0);
        const faults::SystemCall read("getdents64", 0, 0);
        // No new call begins before this lookup, so it uses the listing left by the block above.
        // That listing is enough to tell that the name fits no entry, which is why neither an open
        // nor a read is counted.
        std::string missing = folder + "/NONE.TXT";
        EXPECT_FALSE(SpellAsOnDisk(missing));
        EXPECT_EQ(open.Counted() + read.Counted(), 0u) << "a name missing in any case: the listing answers";
    }
    {
        DosBeginCall();
        const faults::SystemCall open("openat", 0, 0);
        lookUps();
        EXPECT_EQ(open.Counted(), 1u) << "the next call reads it again";
    }
    {
        // A change made through the host may add or remove names, so it has to invalidate the
        // listing even within the same call. Without that, a file just created could not be found
        // in another case.
        NoteChange();
        const faults::SystemCall open("openat", 0, 0);
        lookUps();
        EXPECT_EQ(open.Counted(), 1u) << "a change the host made reads it again";
    }
}

TEST(CaseBlindResolution, AFolderThatCannotBeReadFindsNothing) {
    const Folder f;
    const Blind blind;
    DosBeginCall();
    // Opening the folder fails with EACCES here, so there is no listing to search. The failure
    // counts as a miss: the path keeps its spelling and the result is false, for the whole path as
    // for a single name.
    const faults::SystemCall open("openat", 1, EACCES);
    std::string path = f.path + "/DATA";
    EXPECT_FALSE(SpellAsOnDisk(path));
    EXPECT_EQ(path, f.path + "/DATA");
    std::string found;
    EXPECT_FALSE(SpellingIn(f.path, "DATA", found));
}

TEST(CaseBlindResolution, ErrnoIsKept) {
    const Folder f;
    const Blind blind;
    std::string path = f.path + "/DATA/notes.txt";
    errno = ENOENT;
    EXPECT_TRUE(SpellAsOnDisk(path));
    EXPECT_EQ(errno, ENOENT);
}

// ---- the host entries take names in any case ----

APIRET Full(const std::string& name, std::string& full) {
    char buffer[4096];
    const APIRET rc = Host.DosQueryPathInfo(name.c_str(), FIL_QUERYFULLNAME, buffer, sizeof buffer);
    // The name is cleared on failure, so a comparison that follows cannot pass on the result of an
    // earlier query.
    full = rc == NO_ERROR ? buffer : "";
    return rc;
}

TEST(CaseBlindEntries, OpensDeletesFoldersFullNamesAndSearches) {
    const Folder f;
    const Cwd here(f.path);
    std::string full;
    HFILE file;
    std::uint32_t action;
    // Unset: exact.
    EXPECT_EQ(Host.DosOpen("DATA/NOTES.TXT", &file, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, nullptr), 3u);
    // A full name is built without the file having to exist: nothing is called DATA/NOTES.TXT in
    // exact case, yet the query succeeds and keeps the spelling.
    ASSERT_EQ(Full("DATA/NOTES.TXT", full), NO_ERROR);
    EXPECT_EQ(full, f.path + "/DATA/NOTES.TXT");

    // From here to the end of the test names are resolved without case. The checks above must stay
    // before this line, as they expect the exact setting.
    const Blind blind;
    ASSERT_EQ(Host.DosOpen("DATA/NOTES.TXT", &file, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, nullptr), NO_ERROR);
    EXPECT_EQ(action, 1u);
    Host.DosClose(file);
    // An open that may create reaches the existing file.
    ASSERT_EQ(Host.DosOpen("Data/Notes.Txt", &file, &action, 0, 0,
                           OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY, nullptr),
              NO_ERROR);
    EXPECT_EQ(action, 1u) << "opened, not created";
    Host.DosClose(file);
    // The existing file has to be found before the create is tried. Otherwise the system would see
    // DATA/NOTES.TXT as a new name, and a second file differing only in case could appear.
    EXPECT_NE(Host.DosOpen("DATA/NOTES.TXT", &file, &action, 0, 0,
                           OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY, nullptr),
              NO_ERROR)
        << "it exists";
    EXPECT_EQ(Host.DosOpen("DATA/NOTES.TXT", &file, &action, 0, 0, OPEN_ACTION_FAIL_IF_EXISTS, 0, nullptr),
              ERROR_ACCESS_DENIED);
    // A new file goes into the folder as spelt on disk.
    ASSERT_EQ(Host.DosOpen("DATA/Made.txt", &file, &action, 0, 0,
                           OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, OPEN_ACCESS_WRITEONLY, nullptr),
              NO_ERROR);
    Host.DosClose(file);
    struct stat st;
    // The system's own stat is asked with the exact spelling, past the host's resolution, so it
    // proves where the file really went and under which name.
    EXPECT_EQ(stat((f.path + "/data/Made.txt").c_str(), &st), 0);
    // data/ was read for earlier names before Made.txt existed. The delete finds the file only
    // because that older listing is not used again.
    EXPECT_EQ(Host.DosDelete("data/MADE.TXT"), NO_ERROR);
    EXPECT_NE(stat((f.path + "/data/Made.txt").c_str(), &st), 0);
    // Folders.
    EXPECT_EQ(Host.DosCreateDir("DATA", nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Host.DosCreateDir("DATA/SUB", nullptr), ERROR_ACCESS_DENIED);
    // The last component is new and keeps its spelling, while DATA is turned into data. The delete
    // that follows then finds the folder under yet another spelling.
    EXPECT_EQ(Host.DosCreateDir("DATA/Fresh", nullptr), NO_ERROR);
    EXPECT_EQ(Host.DosDeleteDir("Data/FRESH"), NO_ERROR);
    EXPECT_NE(stat((f.path + "/data/Fresh").c_str(), &st), 0);
    // Full names as on disk, in both forms.
    ASSERT_EQ(Full("DATA/SUB/Deep.TXT", full), NO_ERROR);
    EXPECT_EQ(full, f.path + "/data/sub/deep.txt");
    ASSERT_EQ(Full("DATA/missing.txt", full), NO_ERROR);
    EXPECT_EQ(full, f.path + "/data/missing.txt");
    {
        // Each entry ties a letter to a directory. The scratch folder lies below both C=/ and T,
        // and the relative name further down comes out on T:, the drive whose directory is the
        // closer one.
        const Env drives("VORMELAK_DRIVES", "C=/;T=" + f.path);
        ASSERT_EQ(Full("T:\\DATA\\SUB", full), NO_ERROR);
        EXPECT_EQ(full, "T:\\data\\sub");
        ASSERT_EQ(Full("DATA\\SUB", full), NO_ERROR);
        EXPECT_EQ(full, "T:\\data\\sub");
    }
    // The standard level and the search path.
    FILESTATUS3 info;
    EXPECT_EQ(Host.DosQueryPathInfo("FILE.TXT", FIL_STANDARD, &info, sizeof info), NO_ERROR);
    // The two errors differ by what is missing: the last component gives file not found, a folder
    // on the way gives path not found. Resolution without case must not blur them.
    EXPECT_EQ(Host.DosQueryPathInfo("NOSUCH.TXT", FIL_STANDARD, &info, sizeof info), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Host.DosQueryPathInfo("NOSUCH/x", FIL_STANDARD, &info, sizeof info), ERROR_PATH_NOT_FOUND);
    char found[4096];
    // Both parts are respelt: the folder from the search path and the name looked for in it.
    ASSERT_EQ(Host.DosSearchPath(0, (f.path + "/DATA").c_str(), "Notes.TXT", found, sizeof found), NO_ERROR);
    EXPECT_STREQ(found, (f.path + "/data/notes.txt").c_str());
}

// The names a search gives, one per line.
std::string Listed(const char* spec) {
    std::string names;
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    // One entry is asked for at a time, which matches the buffer of a single FILEFINDBUF3.
    std::uint32_t count = 1;
    if (Host.DosFindFirst(spec, &handle, FILE_DIRECTORY | FIND_NO_DOT_NAMES, &entry, sizeof entry, &count,
                          FIL_STANDARD) == NO_ERROR) {
        // The first entry is already filled in by DosFindFirst, so it is added before the next is
        // fetched. Each name is followed by a space, which is why the expected strings end in one.
        // A search that fails yields an empty string, just as one without matches does.
        do names += std::string(entry.achName) + " ";
        while (Host.DosFindNext(handle, &entry, sizeof entry, &count) == NO_ERROR);
        Host.DosFindClose(handle);
    }
    return names;
}

TEST(CaseBlindEntries, SearchesMatchWithoutRegardToCase) {
    const Folder f;
    const Cwd here(f.path);
    // In exact case only NOTES.TXT has the ending .TXT, and no folder is called DATA.
    EXPECT_EQ(Listed("*.TXT"), "NOTES.TXT ");
    EXPECT_EQ(Listed("DATA/*"), "");
    const Blind blind;
    // Results come in byte order, so both names starting with 'N' (0x4E) precede file.txt with 'f'
    // (0x66).
    EXPECT_EQ(Listed("*.TXT"), "NOTES.TXT Notes.txt file.txt ");
    EXPECT_EQ(Listed("n*"), "NOTES.TXT Notes.txt ");
    // sub is listed because the search asks for directories too; the dot entries are left out by
    // FIND_NO_DOT_NAMES.
    EXPECT_EQ(Listed("DATA/*"), "notes.txt sub ");
    EXPECT_EQ(Listed("DATA/SUB/DEEP.TXT"), "deep.txt ") << "a name alone, as on disk";
    // Without wildcards the name is resolved like a path rather than matched as a pattern, so one
    // entry comes back although two would fit.
    EXPECT_EQ(Listed("notes.txt"), "NOTES.TXT ") << "the first in byte order";
    EXPECT_EQ(Listed("Notes.txt"), "Notes.txt ") << "the exact one";
    EXPECT_EQ(Listed("NOSUCH/*"), "");
}

TEST(WildcardIgnoringCase, TheRulesWithLettersFolded) {
    // "RUN.*" fits "run" because a closing ".*" also accepts a name without a dot. '@' (0x40) and
    // '`' (0x60) lie 0x20 apart, as a capital and its small letter do, so the row guards against
    // folding by that bit alone without checking for a letter.
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.CMD", "run.cmd", true},   {"RUN.*", "run", true}, {"r?N.c*", "Run.CMD", true},
        {"*.cmd", "run.cmdx", false}, {"[A]", "[a]", true},   {"Ä*", "ä.txt", false},  // ASCII letters only
        {"*Z", "az", true},           {"@", "`", false},      {"*.TXT", "x.txt.bak", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameMatchesIgnoringCase(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
        // Folding may only widen the match: whatever the exact matcher accepts, the folding one
        // must accept as well.
        EXPECT_FALSE(NameMatches(c.pattern, c.name) && !c.matches);
    }
    // The 299 capitals fold onto the first 299 letters and the star takes the last one.
    const std::string longName(300, 'a'), longPattern = std::string(299, 'A') + "*";
    EXPECT_TRUE(NameMatchesIgnoringCase(longPattern, longName));
}

// ---- names written the old way ----

TEST(OldWayNames, TheirFormsAndFullNames) {
    const TempDir root("names");
    root.Dir("ann");
    root.Dir("ann/sub");
    const Cwd here(root.path + "/ann");
    const std::string home = root.path + "/ann";
    const std::string driveHome = "T:\\ann";
    const Env drives("VORMELAK_DRIVES", "C=/;T=" + root.path);
    // The expected form follows the separators: a name with backslashes only is read as a drive
    // name, while one holding a slash stays native even when mixed, as in "sub\\y/x". A name
    // without separators is native unless the form setting says drive. From T:\ann,
    // "..\\data\\x.txt" goes up one level to T:\data\x.txt, though no such folder exists.
    struct Case {
        const char* name;
        bool formDrive;  // VORMELAK_FORM=drive
        std::string full;
    } cases[] = {
        {"sub\\x", false, driveHome + "\\sub\\x"},
        {"..\\data\\x.txt", false, "T:\\data\\x.txt"},
        {"\\x", false, "T:\\x"},
        {"sub/x", false, home + "/sub/x"},
        {"sub\\y/x", false, home + "/sub/y/x"},
        {"x.txt", false, home + "/x.txt"},
        {"*.CMD", false, home + "/*.CMD"},
        {".", false, home},
        {"C:\\srv\\x", false, "C:\\srv\\x"},
        {"x.txt", true, driveHome + "\\x.txt"},
        {"sub\\x", true, driveHome + "\\sub\\x"},
        {".", true, driveHome},
        {"sub/x", true, home + "/sub/x"},
        {"/etc/x", true, "/etc/x"},
    };
    for (const Case& c : cases) {
        const Env form("VORMELAK_FORM", c.formDrive ? "drive" : nullptr);
        std::string full;
        ASSERT_EQ(FullName(c.name, full), NO_ERROR) << c.name;
        EXPECT_EQ(full, c.full) << c.name << (c.formDrive ? " (form drive)" : "");
        // A colon in second place marks the expected name as a drive name; the native ones begin
        // with a slash and have none there.
        EXPECT_EQ(ReadsAsDriveForm(c.name), c.full[1] == ':') << c.name;
        std::string native;
        ASSERT_EQ(NativePath(c.name, native), NO_ERROR) << c.name;
        // Only names on T: are compared, as the expected path is built from that drive's
        // directory. For T:\ann\sub\x, dropping the two characters "T:" and turning the
        // backslashes gives the root folder followed by /ann/sub/x.
        if (c.full[1] == ':' && c.full[0] == 'T') {
            std::string expected = root.path + c.full.substr(2);
            for (char& ch : expected)
                if (ch == '\\') ch = '/';
            EXPECT_EQ(native, expected) << c.name;
        }
    }
}

TEST(OldWayNames, NativeWhenNoDriveHoldsTheWorkingFolder) {
    const TempDir root("names");
    const Cwd here(root.path);
    // The only drive points to a folder that does not contain the working folder, so a relative
    // name has no drive form to take.
    const Env drives("VORMELAK_DRIVES", "Q=/nonexistent-folder-of-this-test");
    std::string full;
    ASSERT_EQ(FullName("sub\\x", full), NO_ERROR);
    EXPECT_EQ(full, root.path + "/sub/x");
    std::string native;
    ASSERT_EQ(NativePath("sub\\x", native), NO_ERROR);
    // The native path stays relative and only its separators are turned; the full name above is
    // the one that gets the working folder in front.
    EXPECT_EQ(native, "sub/x");
    // Asking for the drive form changes nothing without a fitting drive: the full name falls back
    // to the native form instead of failing.
    const Env form("VORMELAK_FORM", "drive");
    ASSERT_EQ(FullName("x.txt", full), NO_ERROR);
    EXPECT_EQ(full, root.path + "/x.txt");
}

TEST(OldWayNames, TheSearchPathJoinsInTheFormOfItsFolders) {
    const TempDir root("names");
    root.Dir("bin");
    root.File("bin/tool");
    const Cwd here(root.path);
    const Env drives("VORMELAK_DRIVES", "C=/;T=" + root.path);
    char found[4096];
    ASSERT_EQ(Host.DosSearchPath(0, "bin", "tool", found, sizeof found), NO_ERROR);
    EXPECT_STREQ(found, (root.path + "/bin/tool").c_str());
    // The same folder written with a backslash turns the result into the drive form. The name
    // looked for has no separator in either call, so the folder's spelling decides.
    ASSERT_EQ(Host.DosSearchPath(0, ".\\bin", "tool", found, sizeof found), NO_ERROR);
    EXPECT_STREQ(found, "T:\\bin\\tool");
    const Env form("VORMELAK_FORM", "drive");
    ASSERT_EQ(Host.DosSearchPath(0, "bin", "tool", found, sizeof found), NO_ERROR);
    EXPECT_STREQ(found, "T:\\bin\\tool");
    // The folder x does not exist, so the search passes over it and finds the file in the second
    // entry, with the form setting applied there too.
    ASSERT_EQ(Host.DosSearchPath(0, "x;bin", "tool", found, sizeof found), NO_ERROR);
    EXPECT_STREQ(found, "T:\\bin\\tool");
}

}  // namespace
