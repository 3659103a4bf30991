// SPDX-License-Identifier: MIT
// SysFileTree: masks, specifications, options, lines, the attribute change,
// refusals, and the host's search, full names and attribute words beneath it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "filesys/filetree.h"
#include "host/file_records.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/files/dos_attributes.h"
#include "host/linux/files/wildcard.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

// Checks the directory-tree function from its small parts outward: mask, path and option parsing,
// then the formatted line, then whole calls through the fake interpreter, and last the host search
// and attribute storage beneath them. Whole-call tests build a temporary tree, call SYSFILETREE
// and read back the recorded stem assignments. Tests that need a host failure or a call count
// replace entries of the Host table or the system-call table, after creating a fake::HostSwap.
// Those replacements are plain functions without captures, so their counters live at namespace
// scope and have to be reset before use.
extern "C" RexxFunctionHandler SYSFILETREE;

namespace {

// Writes a space after every position, the last included, which is why the expected texts below
// end in a space.
std::string Mask(const AttributeMask& m) {
    std::string s;
    for (int p : m.position) s += std::to_string(p) + " ";
    return s;
}

// A plus sign gives 1, a minus sign -1 and other characters 0, so the letter in "-D***" means
// "don't care". Text shorter than five characters leaves the remaining positions at 0, and a sixth
// character is ignored: "*****+" yields five zeros.
TEST(AttributeMasks, Parse) {
    struct Case {
        const char* text;
        const char* positions;
    };
    const Case cases[] = {
        {"+*+**", "1 0 1 0 0 "},  {"-----", "-1 -1 -1 -1 -1 "}, {"**-+*", "0 0 -1 1 0 "}, {"", "0 0 0 0 0 "},
        {"-D***", "-1 0 0 0 0 "}, {"+", "1 0 0 0 0 "},          {"*****+", "0 0 0 0 0 "}, {"xyz", "0 0 0 0 0 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Mask(ParseAttributeMask(c.text, std::strlen(c.text))), c.positions) << c.text;
}

// The positions stand for archive, directory, hidden, read-only and system, in that order.
// Matching wants a bit set for 1, clear for -1 and ignores it for 0. Applying sets, clears or
// keeps the same bits and leaves bits outside the five alone: "**-+*" turns hidden plus 0x80 into
// read-only plus 0x80. The two answers are independent, so a word that fails the match still has a
// defined applied value.
TEST(AttributeMasks, MatchAndApply) {
    struct Case {
        const char* mask;
        std::uint32_t attributes;
        bool passes;
        std::uint32_t applied;
    };
    const Case cases[] = {
        {"+****", FILE_ARCHIVED, true, FILE_ARCHIVED},
        {"+****", 0, false, FILE_ARCHIVED},
        {"-D***", FILE_DIRECTORY, true, FILE_DIRECTORY},
        {"-D***", FILE_ARCHIVED, false, 0},
        {"*+***", FILE_ARCHIVED, false, FILE_ARCHIVED | FILE_DIRECTORY},
        {"**+**", FILE_ARCHIVED, false, FILE_ARCHIVED | FILE_HIDDEN},
        {"**-+*", FILE_HIDDEN | 0x80, false, FILE_READONLY | 0x80},
        {"-----", 0, true, 0},
        {"*****", 0x37, true, 0x37},
        {"", 0x37, true, 0x37},
    };
    for (const Case& c : cases) {
        const AttributeMask m = ParseAttributeMask(c.mask, std::strlen(c.mask));
        EXPECT_EQ(MatchAttributeMask(m, c.attributes), c.passes) << c.mask;
        EXPECT_EQ(ApplyAttributeMask(m, c.attributes), c.applied) << c.mask;
    }
    // The constant mask behaves like five stars: every word passes and comes back unchanged.
    EXPECT_TRUE(MatchAttributeMask(NoAttributeMask, 0));
    EXPECT_EQ(ApplyAttributeMask(NoAttributeMask, 0x21u), 0x21u);
}

// The number is the length of the directory part, counted through the last separator or the drive
// colon; the rest is the file mask. "C:*.TXT" splits after the colon at 2, and in "a/b\c" the
// later backslash wins over the slash, giving 4. Zero means that there is no directory part.
TEST(SplitFileSpec, BothSeparatorsAndDrives) {
    struct Case {
        const char* spec;
        std::size_t directory;
    };
    const Case cases[] = {
        {"C:\\DATA\\*.TXT", 8},  {"C:*.TXT", 2}, {"*.TXT", 0},  {"C:\\DATA\\", 8},
        {"/home/ann/*.txt", 10}, {"/", 1},       {"a/b\\c", 4}, {"x", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitFileSpec(c.spec, std::strlen(c.spec)), c.directory) << c.spec;
}

// Letters count in either case and unknown ones are skipped, as the question mark in "S?T".
// Without F, D or B both kinds are listed. B outranks F and D wherever it stands, and between F
// and D the later letter decides: "FD" lists directories.
TEST(TreeOptions, Precedence) {
    struct Case {
        const char* text;
        bool recurse, files, directories, names, compact;
    };
    const Case cases[] = {
        {"x", false, true, true, false, false},   {"sf", true, true, false, false, false},
        {"FD", false, false, true, false, false}, {"FB", false, true, true, false, false},
        {"DB", false, true, true, false, false},  {"ot", false, true, true, true, true},
        {"d", false, false, true, false, false},  {"S?T", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        const TreeOptions o = ParseTreeOptions(c.text, std::strlen(c.text));
        EXPECT_EQ(o.recurse, c.recurse) << c.text;
        EXPECT_EQ(o.listFiles, c.files) << c.text;
        EXPECT_EQ(o.listDirectories, c.directories) << c.text;
        EXPECT_EQ(o.namesOnly, c.names) << c.text;
        EXPECT_EQ(o.compactTime, c.compact) << c.text;
    }
}

// Builds a search record with the packed DOS date and time: years since 1980 from bit 9, month
// from bit 5, day below; hours from bit 11, minutes from bit 5, seconds left at zero. For 7 March
// 1995 the date is (15 << 9) | (3 << 5) | 7 = 7783. Hours up to 31 fit the field, which lets a
// test pass 24 or 25.
FILEFINDBUF3 Found(int year, int month, int day, int hour, int minute, std::uint64_t size, std::uint32_t attributes) {
    FILEFINDBUF3 e{};
    e.fdateLastWrite.packed = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    e.ftimeLastWrite.packed = static_cast<std::uint16_t>((hour << 11) | (minute << 5));
    e.cbFile = size;
    e.attrFile = attributes;
    return e;
}

// Formats with the mask that changes nothing, so no attribute update takes part in the layout
// tests. The returned length must equal the text's length, which also shows that the line is
// terminated.
std::string Line(const FILEFINDBUF3& e, bool names, bool compact, const char* full = "C:\\DIR\\FILE.TXT") {
    char line[LineArea];
    std::uint32_t shown = 0;
    const std::size_t n = FormatTreeLine(e, full, "C:\\DIR\\FILE.TXT", names, compact, NoAttributeMask, line, &shown);
    EXPECT_EQ(n, std::strlen(line));
    return line;
}

// The long layout has fixed columns: date 8, two blanks, time 6, two blanks, size 10, two blanks,
// attributes 5, two blanks. That sums to 37, where the name starts. The compact time takes 14
// characters instead of 16, moving what follows two columns to the left. With names only, the
// columns are dropped altogether.
TEST(TreeLines, Layouts) {
    const FILEFINDBUF3 e = Found(1995, 3, 7, 21, 5, 1234, FILE_ARCHIVED);
    EXPECT_EQ(Line(e, false, false), " 3/07/95   9:05p        1234  A----  C:\\DIR\\FILE.TXT");
    EXPECT_EQ(Line(e, false, false).find("C:\\"), 37u);
    EXPECT_EQ(Line(e, false, true), "95/03/07/21/05        1234  A----  C:\\DIR\\FILE.TXT");
    EXPECT_EQ(Line(e, true, true), "C:\\DIR\\FILE.TXT");
    EXPECT_EQ(Line(Found(2000, 12, 31, 0, 0, 0, 0x37), false, false),
              "12/31/00   0:00a           0  ADHRS  C:\\DIR\\FILE.TXT");
}

// Midnight is shown as hour 0, not 12, and noon as 12 with a "p". The packed field can also hold
// hours past 23, and their output is pinned down too: 24 gives "12:00a" and 25 gives "13:00p".
TEST(TreeLines, Hours) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    const Case cases[] = {{0, 30, " 0:30a"},  {11, 59, "11:59a"}, {12, 0, "12:00p"}, {13, 1, " 1:01p"},
                          {23, 59, "11:59p"}, {24, 0, "12:00a"},  {25, 0, "13:00p"}};
    for (const Case& c : cases) {
        const std::string line = Line(Found(2024, 1, 2, c.hour, c.minute, 1, 0), false, false);
        // Eighteen characters cover the date, the time and the blanks up to the size column.
        EXPECT_EQ(line.substr(0, 18), std::string(" 1/02/24  ") + c.text + "  ") << c.hour;
    }
    // The compact form keeps the 24-hour clock and has no a or p.
    EXPECT_EQ(Line(Found(2024, 1, 2, 0, 30, 1, 0), false, true).substr(0, 14), "24/01/02/00/30");
}

// 4294967295 is the largest 32-bit size and fills the ten columns exactly; 5368709120 lies beyond
// 32 bits and still fits. The eleven digits of 53687091200 push the rest of the line one column to
// the right instead of being cut.
TEST(TreeLines, SizesAre64Bit) {
    EXPECT_EQ(Line(Found(2024, 1, 2, 3, 4, 4294967295ull, 0), false, false).substr(18, 10), "4294967295");
    EXPECT_EQ(Line(Found(2024, 1, 2, 3, 4, 5368709120ull, 0), false, true),
              "24/01/02/03/04  5368709120  -----  C:\\DIR\\FILE.TXT");
    EXPECT_EQ(Line(Found(2024, 1, 2, 3, 4, 53687091200ull, 0), false, true),
              "24/01/02/03/04  53687091200  -----  C:\\DIR\\FILE.TXT");
}

// Records the opens and attribute sets of the attribute change.
struct ChangeLog {
    int opens = 0;
    std::uint32_t openMode = 0;
    // Starts at a value that no expected attribute word has, so a set that did not happen cannot
    // pass for a written word, zero included.
    std::uint32_t written = 0xFFFF;
    APIRET openAnswer = NO_ERROR;
    APIRET setAnswer = NO_ERROR;
};
ChangeLog changes;

void SwapChangeEntries() {
    Host.DosOpen = [](const char*, HFILE* h, std::uint32_t*, std::uint64_t, std::uint32_t, std::uint32_t,
                      std::uint32_t mode, void*) -> APIRET {
        ++changes.opens;
        changes.openMode = mode;
        *h = 77;
        return changes.openAnswer;
    };
    // Answers with an all-zero status. The attributes seen later by the set call must therefore
    // come from the search record and the mask, not from this query.
    Host.DosQueryFileInfo = [](HFILE, std::uint32_t, void* info, std::uint32_t) -> APIRET {
        *static_cast<FILESTATUS3*>(info) = FILESTATUS3{};
        return NO_ERROR;
    };
    Host.DosSetFileInfo = [](HFILE, std::uint32_t, void* info, std::uint32_t) -> APIRET {
        changes.written = static_cast<FILESTATUS3*>(info)->attrFile;
        return changes.setAnswer;
    };
    Host.DosClose = [](HFILE) -> APIRET { return NO_ERROR; };
}

// Formats in compact form and cuts out the five attribute letters. They start at column 28: time
// 14, two blanks, size 10, two blanks. The mask here is the target mask, so formatting also
// triggers the attribute change.
std::string Changed(const char* mask, std::uint32_t attributes, std::uint32_t* shown) {
    const FILEFINDBUF3 e = Found(2024, 1, 2, 3, 4, 1, attributes);
    char line[LineArea];
    const AttributeMask m = ParseAttributeMask(mask, std::strlen(mask));
    FormatTreeLine(e, "/x", "/x", false, true, m, line, shown);
    return std::string(line).substr(28, 5);
}

// The line must show what the file ends up with, not what was asked for. When the set or the open
// is refused, both the letters and the reported word fall back to those of the search record.
TEST(AttributeChange, OpensReadOnlyDenyingAllAndShowsTheResult) {
    fake::HostSwap swap;
    SwapChangeEntries();
    changes = {};
    std::uint32_t shown = 0;
    EXPECT_EQ(Changed("**+**", FILE_ARCHIVED, &shown), "A-H--");
    EXPECT_EQ(changes.opens, 1);
    // The whole mode word is compared, so an added or lost flag shows up. Read-only access is
    // enough for the open that precedes an attribute set, while sharing is denied to others.
    EXPECT_EQ(changes.openMode,
              OPEN_FLAGS_NO_LINK | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY);
    EXPECT_EQ(changes.written, FILE_ARCHIVED | FILE_HIDDEN);
    EXPECT_EQ(shown, FILE_ARCHIVED | FILE_HIDDEN);

    changes = {};
    changes.setAnswer = ERROR_ACCESS_DENIED;
    // The mask asks for read-only alone, which would show as "---R-"; the refused set leaves the
    // archive letter standing.
    EXPECT_EQ(Changed("---+-", FILE_ARCHIVED, &shown), "A----");
    EXPECT_EQ(shown, FILE_ARCHIVED);

    changes = {};
    changes.openAnswer = ERROR_ACCESS_DENIED;  // a directory cannot be opened
    EXPECT_EQ(Changed("+*+**", FILE_DIRECTORY, &shown), "-D---");
}

// A mask is not a change in itself: "+*-**" on an archived file asks for a set archive bit and a
// clear hidden bit, and both hold already. The result equals the old word, so no file is opened.
TEST(AttributeChange, AnUnchangedResultOpensNothing) {
    fake::HostSwap swap;
    SwapChangeEntries();
    changes = {};
    std::uint32_t shown = 0;
    EXPECT_EQ(Changed("+*-**", FILE_ARCHIVED, &shown), "A----");
    EXPECT_EQ(Changed("*****", FILE_HIDDEN, &shown), "--H--");
    EXPECT_EQ(changes.opens, 0);
}

// A small tree in a fresh temporary directory.
struct TempTree {
    scratch::TempDir place{"tree"};
    // Must stay below the directory member: members are initialised in the order of declaration,
    // and this one reads its path.
    std::string root = place.path;
    std::string Path(const std::string& rel) const { return root + "/" + rel; }
    // Makes one level and ignores errors, so parents have to be made first.
    void Dir(const std::string& rel) const { mkdir(Path(rel).c_str(), 0777); }
    // The stream is a temporary, closed at the end of the statement; the file is complete on disk
    // when the method returns.
    void File(const std::string& rel, const std::string& text = "") const { std::ofstream(Path(rel)) << text; }
};

// Folders come parents first, then the files inside them. The resulting tree has seven entries
// below A, the number that later tests count on.
void MakeExample(const TempTree& t) {
    for (const char* d : {"A", "A/B", "A/B/D", "A/C"}) t.Dir(d);
    for (const char* f : {"A/F1", "A/B/F2", "A/B/D/F4", "A/C/F3"}) t.File(f);
}

// Searches opened minus searches closed; zero after a call means that none was left behind.
int openSearches = 0;

// Passes both calls on to the Linux host and counts successes alone, since a failed DosFindFirst
// leaves no search to close.
void SwapCountingSearch() {
    Host.DosFindFirst = [](const char* spec, HDIR* h, std::uint32_t a, void* b, std::uint32_t s, std::uint32_t* c,
                           std::uint32_t l) -> APIRET {
        const APIRET rc = LinuxHost.DosFindFirst(spec, h, a, b, s, c, l);
        if (rc == NO_ERROR) ++openSearches;
        return rc;
    };
    Host.DosFindClose = [](HDIR h) -> APIRET {
        const APIRET rc = LinuxHost.DosFindClose(h);
        if (rc == NO_ERROR) --openSearches;
        return rc;
    };
}

class FileTree : public ::testing::Test {
  protected:
    // The fake interpreter is shared by the whole program, so assignments, variables and refusals
    // of an earlier test must be cleared.
    void SetUp() override { fake::Rexx().Reset(); }
};

// Pins the order of the walk. A folder's matches are all listed in byte order before the walk goes
// down, and the descent is depth first: B, C and F1 of A, then D and F2 of A/B, then F4, and last
// F3 of A/C. Numbering runs on across folders.
TEST_F(FileTree, ExampleTreeInOrder) {
    TempTree t;
    MakeExample(t);
    const auto r = fake::Call(SYSFILETREE, {t.Path("A/*"), "files", "SBO"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    const std::vector<std::string> expected = {"A/B", "A/C", "A/F1", "A/B/D", "A/B/F2", "A/B/D/F4", "A/C/F3"};
    const auto& a = fake::Rexx().assignments;
    ASSERT_EQ(a.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(a[i].name, "FILES." + std::to_string(i + 1));
        EXPECT_EQ(a[i].value, t.Path(expected[i]));
    }
    // The count is assigned after the entries, so a script that finds it set has the complete
    // list.
    EXPECT_EQ(a.back().name, "FILES.0");
    EXPECT_EQ(a.back().value, "7");
}

// Code 40 rejects the call: too few or too many arguments, an empty or omitted specification or
// stem, an embedded NUL, or options that are empty or overlong. Omitted options are fine, empty
// ones are not. The specification may have 255 characters, and one more is refused.
TEST_F(FileTree, InvalidCalls) {
    const std::string longest(255, 'x');
    struct Case {
        std::vector<fake::Arg> args;
        ULONG code;
    };
    const std::vector<Case> cases = {
        {{"x"}, 40},
        {{"x", "s", fake::Omitted, fake::Omitted, fake::Omitted, "6"}, 40},
        {{"", "s"}, 40},
        {{fake::Omitted, "s"}, 40},
        {{"x", ""}, 40},
        {{"x", fake::Omitted}, 40},
        {{longest + "y", "s"}, 40},
        {{std::string("x\0y", 3), "s"}, 40},
        {{"x", "s", ""}, 40},
        {{"x", std::string(300, 'S')}, 40},
        {{longest, "s"}, 0},
        {{"x", "s", fake::Omitted, "+****"}, 0},
    };
    // The two accepted calls search the current directory, so the return code alone is checked,
    // not what was found.
    for (const Case& c : cases) EXPECT_EQ(fake::Call(SYSFILETREE, c.args).code, c.code);
}

// No match is a success: the count 0 is still assigned. The stem was given with its dot, and no
// second dot is added.
TEST_F(FileTree, NothingFoundGivesZero) {
    TempTree t;
    const auto r = fake::Call(SYSFILETREE, {t.Path("none*"), "stem.", "S"});
    EXPECT_EQ(r.code, 0u);
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(fake::Rexx().assignments[0].name, "STEM.0");
    EXPECT_EQ(fake::Rexx().assignments[0].value, "0");
}

// Refuses the first assignment, then the second, and so on. The tree needs seven entries and one
// count, so the eighth round refuses the count itself. Later rounds fail while searches of outer
// folders may still be open, which is where a missed close would show.
TEST_F(FileTree, RefusalClosesEverySearch) {
    TempTree t;
    MakeExample(t);
    fake::HostSwap swap;
    SwapCountingSearch();
    for (int refused = 1; refused <= 8; ++refused) {
        fake::Rexx().Reset();
        fake::Rexx().RefuseFrom(refused);
        openSearches = 0;
        EXPECT_EQ(fake::Call(SYSFILETREE, {t.Path("A/*"), "f", "SB"}).code, 40u) << refused;
        EXPECT_EQ(openSearches, 0) << refused;
        // Entries set before the refusal remain, and nothing is assigned after it, the count
        // included.
        EXPECT_EQ(fake::Rexx().assignments.size(), static_cast<std::size_t>(refused - 1));
        for (const auto& a : fake::Rexx().assignments) EXPECT_NE(a.name, "F.0");
    }
}

// The link "up" in A/B leads back to A, so entering it would repeat the walk without end. Both it
// and the link without a target appear in the list, but nothing below "up" does. The specification
// ends in a separator and has no mask, which lists everything, and without F, D or B both kinds
// are shown.
TEST_F(FileTree, LinkedDirectoriesAreListedNotEntered) {
    TempTree t;
    MakeExample(t);
    ASSERT_EQ(symlink("..", t.Path("A/B/up").c_str()), 0);  // a cycle
    ASSERT_EQ(symlink("nowhere", t.Path("A/dangling").c_str()), 0);
    fake::Call(SYSFILETREE, {t.Path("A/"), "f", "SO"});
    std::vector<std::string> names;
    for (const auto& a : fake::Rexx().assignments) names.push_back(a.value);
    const std::vector<std::string> expected = {
        t.Path("A/B"),    t.Path("A/C"),    t.Path("A/F1"),     t.Path("A/dangling"), t.Path("A/B/D"),
        t.Path("A/B/F2"), t.Path("A/B/up"), t.Path("A/B/D/F4"), t.Path("A/C/F3"),     "9"};
    EXPECT_EQ(names, expected);
}

// A folder that may be read but not searched: its names can be listed, none
// of its entries described. Which entries are listed depends on no option
// that shapes the line: none, with names only as without. The system-call
// table plays the kernel's refusal of every lookup in the folder, so that the
// case holds for root too, whom the kernel lets search any folder.
struct stat unsearchable;
std::string unsearchablePath;

// A lookup can name the folder in two ways: by a path from the working directory, matched by
// prefix, or by a directory descriptor, matched by identity. The added slash keeps the folder
// itself out, so it can still be described, and keeps out siblings whose names merely start the
// same. The real fstat is called straight from the original table, past any replacement.
bool InUnsearchable(int at, const char* path) {
    if (at == AT_FDCWD) return std::string_view(path).starts_with(unsearchablePath + "/");
    struct stat st;
    return linux_host::LinuxSystemCalls.fstat(at, &st) == 0 && st.st_dev == unsearchable.st_dev &&
           st.st_ino == unsearchable.st_ino;
}

TEST_F(FileTree, AFolderThatCannotBeSearchedListsNothingWhateverTheOptions) {
    TempTree t;
    t.Dir("ronly");
    t.File("ronly/inner", "x");
    unsearchablePath = t.Path("ronly");
    ASSERT_EQ(stat(unsearchablePath.c_str(), &unsearchable), 0);
    const std::string spec = t.Path("ronly/*");
    struct Case {
        fake::Arg options;
        fake::Arg target;
    };
    const Case cases[] = {{fake::Omitted, fake::Omitted},
                          {"F", fake::Omitted},
                          {"O", fake::Omitted},
                          {"FO", fake::Omitted},
                          {"B", fake::Omitted},
                          {"BO", fake::Omitted},
                          {"T", fake::Omitted},
                          {"SO", fake::Omitted},
                          {"O", "*****"},
                          {"FO", "*****"},
                          {"F", "*****"}};
    // Clears the interpreter before the call, so the count read afterwards cannot be left over
    // from the previous case.
    const auto listed = [&](const Case& c) {
        fake::Rexx().Reset();
        EXPECT_EQ(fake::Call(SYSFILETREE, {spec, "s.", c.options, c.target}).code, 0u);
        return fake::Rexx().variables["S.0"];
    };
    // The control run: with lookups working, each case finds the one inner file. The zeros below
    // are then due to the refusal and not to a specification that matches nothing.
    for (const Case& c : cases) EXPECT_EQ(listed(c), "1") << "searchable, " << c.options.value_or("-");
    fake::HostSwap swap;
    // Fails just as the kernel would, with -1 and errno set, and hands lookups outside the folder
    // to the real call.
    linux_host::Sys.fstatat = [](int at, const char* path, struct stat* st, int flags) {
        if (InUnsearchable(at, path)) {
            errno = EACCES;
            return -1;
        }
        return linux_host::LinuxSystemCalls.fstatat(at, path, st, flags);
    };
    for (const Case& c : cases) EXPECT_EQ(listed(c), "0") << "not searchable, " << c.options.value_or("-");
}

// Names only, the folder searchable: one look that it is, not one per entry.
TEST_F(FileTree, NamesOnlyAsksOncePerFolderWhetherItCanBeSearched) {
    TempTree t;
    for (int i = 0; i < 20; ++i) t.File("f" + std::to_string(i), "x");
    const faults::SystemCall status("fstatat", 0, 0);
    EXPECT_EQ(fake::Call(SYSFILETREE, {t.Path("*"), "s.", "FO"}).code, 0u);
    EXPECT_EQ(fake::Rexx().variables["S.0"], "20");
    // An upper bound, so a check made by some other system call, counting zero here, passes as
    // well. One look per entry would count 20.
    EXPECT_LE(status.Counted(), 1u) << "a look per entry";
}

// ---- the host beneath ----

TEST(HostSearch, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "abc", true},       {"*.*", ".profile", true},
        {"*.*", "a.b.c", true},     {"a*.*", "abc", true},
        {"a*.*", "a.txt", true},    {"a*.*", "b.txt", false},
        {"*.txt", "a.TXT", false},  {"*.txt", "a.txt", true},
        {"?", "\xc3\xa9", true},    {"??", "\xc3\xa9", false},
        {"?", "\xff", true},        {"??", "\xc3\xff", true},
        {"a?c", "abc", true},       {"a?c", "ac", false},
        {"*b*", "abc", true},       {"*", "", true},
        {"x", "X", false},          {"*?\xc3\xa9", "\xc3\xa9\xc3\xa9", true},
        {"*??", "\xc3\xa9", false}, {"a*b*c", "aXbYbZc", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linux_host::NameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Runs one full search, a record at a time, with the attribute word 0x37, which admits all five
// kinds. A failed first call gives an empty list and leaves nothing to close, so the reason is
// lost here; tests that care about the code call DosFindFirst themselves.
std::vector<std::string> Search(const std::string& spec, std::vector<FILEFINDBUF3>* records = nullptr) {
    std::vector<std::string> names;
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 e;
    std::uint32_t count = 1;
    if (Host.DosFindFirst(spec.c_str(), &h, 0x37, &e, sizeof e, &count, FIL_STANDARD) != NO_ERROR) return names;
    do {
        names.push_back(e.achName);
        if (records) records->push_back(e);
    } while (Host.DosFindNext(h, &e, sizeof e, &count) == NO_ERROR);
    EXPECT_EQ(Host.DosFindClose(h), NO_ERROR);
    return names;
}

// Names are sorted by byte value, not by locale: capitals, then the underscore, then small
// letters, then bytes above 0x7F. Both separators work in the specification. The link to a folder
// carries the directory bit plus its link mark, and the one without a target counts as an ordinary
// archived file.
TEST(HostSearch, ByteOrderWithDotsAndLinks) {
    TempTree t;
    for (const char* f : {"b", "B", "a.txt", "\xc3\xa9", "_"}) t.File(f);
    t.Dir("dir");
    symlink("dir", t.Path("link").c_str());
    symlink("gone", t.Path("zz").c_str());
    std::vector<FILEFINDBUF3> records;
    const std::vector<std::string> expected = {".", "..", "B", "_", "a.txt", "b", "dir", "link", "zz", "\xc3\xa9"};
    EXPECT_EQ(Search(t.root + "\\*", &records), expected);
    EXPECT_TRUE(records[7].isLink);
    EXPECT_EQ(records[7].attrFile & FILE_DIRECTORY, FILE_DIRECTORY);
    EXPECT_TRUE(records[8].isLink);
    EXPECT_EQ(records[8].attrFile, FILE_ARCHIVED);
    EXPECT_FALSE(records[6].isLink);
    // One question mark takes "." but not "..", and takes the two-byte letter as a single
    // character.
    EXPECT_EQ(Search(t.root + "/?"), (std::vector<std::string>{".", "B", "_", "b", "\xc3\xa9"}));
    EXPECT_TRUE(Search(t.root + "/nothing*").empty());
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 e;
    std::uint32_t count = 1;
    // The two failures differ: a missing folder is a wrong path, while an existing folder without
    // a match has no more files.
    EXPECT_EQ(Host.DosFindFirst((t.root + "/missing/*").c_str(), &h, 0x37, &e, sizeof e, &count, FIL_STANDARD),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Host.DosFindFirst((t.root + "/nothing*").c_str(), &h, 0x37, &e, sizeof e, &count, FIL_STANDARD),
              ERROR_NO_MORE_FILES);
    // This value asks for a new search and is not itself a handle, so closing it is an error.
    EXPECT_EQ(Host.DosFindClose(HDIR_CREATE), ERROR_INVALID_HANDLE);
}

// A full name keeps the style of its input. Without a drive it comes back with forward slashes;
// with one it gets a capital letter and backslashes, and the drive's Linux folder stays hidden.
// Dot parts are resolved from the text: in "/a\b/./c/../d" the "." vanishes and ".." removes c,
// giving "/a/b/d".
TEST(HostSearch, FullNamesKeepTheirForm) {
    char full[PathArea];
    ASSERT_EQ(Host.DosQueryPathInfo("/a\\b/./c/../d", FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR);
    EXPECT_STREQ(full, "/a/b/d");
    setenv("VORMELAK_DRIVES", "C=/;Q=/srv/q", 1);
    ASSERT_EQ(Host.DosQueryPathInfo("q:\\x/y\\..\\z", FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR);
    EXPECT_STREQ(full, "Q:\\x\\z");
    EXPECT_EQ(Host.DosQueryPathInfo("R:\\x", FIL_QUERYFULLNAME, full, sizeof full), ERROR_PATH_NOT_FOUND);
    unsetenv("VORMELAK_DRIVES");
    // "/abc" needs five bytes with its NUL, and the call is told of four.
    EXPECT_EQ(Host.DosQueryPathInfo("/abc", FIL_QUERYFULLNAME, full, 4), ERROR_FILENAME_EXCED_RANGE);
}

// The stored form is strict: "0x", two hex digits, one blank, seconds, a dot and exactly nine
// digits, with nothing after them. 0x2a is refused for its bit 0x08, which lies outside the five
// attributes. A negative time keeps its fraction positive: "-5.500000000" means -5 seconds plus
// half a second, or -4.5.
TEST(HostAttributes, StoredText) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t word;
        long long seconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {"0x22 1734567890.123456789", true, 0x22, 1734567890, 123456789},
        {"0x00 0.000000000", true, 0, 0, 0},
        {"0x22 1734567890.12345678", false, 0, 0, 0},
        {"0x2a 1.000000000", false, 0, 0, 0},
        {"0x22  1.000000000", false, 0, 0, 0},
        {"0x22 1.000000000 ", false, 0, 0, 0},
        {"22 1.000000000", false, 0, 0, 0},
        {"0x22 -5.500000000", true, 0x22, -5, 500000000},
    };
    for (const Case& c : cases) {
        linux_host::StoredAttributes s{};
        EXPECT_EQ(linux_host::ParseStoredAttributes(c.text, std::strlen(c.text), s), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(s.word, c.word);
            EXPECT_EQ(s.mtime.tv_sec, c.seconds);
            EXPECT_EQ(s.mtime.tv_nsec, c.nanoseconds);
        }
    }
}

// Without stored text the word is derived: a regular file is archived, a leading dot means hidden,
// and missing write permission means read-only. Valid stored text whose time equals the file's
// replaces the derived archive and hidden bits, so ".a" with 0x04 is system alone. A difference of
// one nanosecond brings the archive bit back. Unreadable text counts as none.
TEST(HostAttributes, WordFromPermissionsNameAndStoredText) {
    struct stat file {};
    file.st_mode = S_IFREG | 0644;
    file.st_mtim = {100, 5};
    struct stat dir {};
    dir.st_mode = S_IFDIR | 0555;
    EXPECT_EQ(linux_host::AttributeWord(file, "a", nullptr, -1), FILE_ARCHIVED);
    EXPECT_EQ(linux_host::AttributeWord(file, ".a", nullptr, -1), FILE_ARCHIVED | FILE_HIDDEN);
    EXPECT_EQ(linux_host::AttributeWord(dir, ".d", nullptr, -1), FILE_DIRECTORY | FILE_READONLY | FILE_HIDDEN);
    const char same[] = "0x04 100.000000005";
    EXPECT_EQ(linux_host::AttributeWord(file, ".a", same, 18), FILE_SYSTEM);
    const char older[] = "0x04 100.000000004";  // modified since: archive again
    EXPECT_EQ(linux_host::AttributeWord(file, "a", older, 18), FILE_SYSTEM | FILE_ARCHIVED);
    const char junk[] = "hidden";
    EXPECT_EQ(linux_host::AttributeWord(file, ".a", junk, 6), FILE_ARCHIVED | FILE_HIDDEN);
}

TEST(HostAttributes, SetKeepsTheModificationTime) {
    TempTree t;
    t.File("f", "data");
    const std::string f = t.Path("f");
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 250000}};
    ASSERT_EQ(utimes(f.c_str(), times), 0);
    struct stat file;
    ASSERT_EQ(stat(f.c_str(), &file), 0);
    // Device and inode of the file as it was seen, passed along with the path so that the change
    // is tied to that very file.
    const FileIdentity listed{file.st_dev, file.st_ino};
    ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY, listed));
    char value[64] = {};
    // One byte is held back because getxattr adds no NUL; the zeroed array then ends the text.
    const ssize_t n = getxattr(f.c_str(), "user.vormelak.attrib", value, sizeof value - 1);
    if (n < 0 && errno == ENOTSUP) GTEST_SKIP() << "no user extended attributes here";
    // The word holds hidden 0x02 and system 0x04. Read-only is not stored in it but kept in the
    // permission bits, checked below. The 250000 microseconds appear as nine digits.
    EXPECT_STREQ(value, "0x06 1000000000.250000000");
    struct stat st;
    stat(f.c_str(), &st);
    // The stored time must go on matching the file's own. If the change moved the modification
    // time, the file would count as written since and regain its archive bit.
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mode & 0222, 0u);

    std::vector<FILEFINDBUF3> records;
    Search(t.Path("f"), &records);
    ASSERT_EQ(records.size(), 1u);
    // Reads the word back through a search, which joins the stored bits with the permissions.
    EXPECT_EQ(records[0].attrFile, FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY);

    ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_ARCHIVED, listed));
    stat(f.c_str(), &st);
    // Dropping read-only gives the owner write permission back.
    EXPECT_EQ(st.st_mode & S_IWUSR, static_cast<mode_t>(S_IWUSR));
    records.clear();
    Search(t.Path("f"), &records);
    EXPECT_EQ(records[0].attrFile, FILE_ARCHIVED);

    // Written again: the archive bit comes back by itself.
    ASSERT_TRUE(SetFileAttributes(f.c_str(), 0, listed));
    records.clear();
    Search(t.Path("f"), &records);
    // No attributes at all is a state that has to be stored, because a plain file without stored
    // text would be reported as archived.
    EXPECT_EQ(records[0].attrFile, 0u);
    // The stored time lies in 2001, so any write made now is sure to give a different modification
    // time.
    std::ofstream(f, std::ios::app) << "more";
    records.clear();
    Search(t.Path("f"), &records);
    EXPECT_EQ(records[0].attrFile, FILE_ARCHIVED);
}

}  // namespace

namespace {

int mountReads = 0;

// Repeats the example walk with a drive letter and no drive setting, so the letter has to be
// resolved through the mount table, here a single root entry. The entries must come back in drive
// form with backslashes.
TEST_F(FileTree, DriveFormReadsTheMountTableOncePerSearchNotPerEntry) {
    TempTree t;
    MakeExample(t);
    fake::HostSwap swap;
    linux_host::MountTableSource = [](std::string& text) {
        ++mountReads;
        text = "/dev/vda / ext4 rw 0 0\n";
        return true;
    };
    const char* drives = std::getenv("VORMELAK_DRIVES");
    // Copies the value, since the pointer from getenv need not stay valid once the variable is
    // changed.
    const std::string saved = drives != nullptr ? drives : "";
    unsetenv("VORMELAK_DRIVES");
    mountReads = 0;
    std::string spec = "C:" + t.Path("A\\*");
    for (char& c : spec)
        if (c == '/') c = '\\';
    EXPECT_EQ(fake::Call(SYSFILETREE, {spec, "f", "SBO"}).code, 0u);
    if (drives != nullptr) setenv("VORMELAK_DRIVES", saved.c_str(), 1);
    const auto& a = fake::Rexx().assignments;
    ASSERT_EQ(a.size(), 8u);
    std::string expected = "C:" + t.Path("A/C/F3");
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(a[6].value, expected);
    // The walk covers seven entries in four folders, so a read per entry or per folder would
    // exceed two.
    EXPECT_LE(mountReads, 2);
}

}  // namespace

namespace {

TEST(HostSearch, TheTimeZoneFollowsTz) {
    TempTree t;
    t.File("f");
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};  // 2023-11-14 22:13:20 UTC
    ASSERT_EQ(utimes(t.Path("f").c_str(), times), 0);
    const char* tz = std::getenv("TZ");
    const std::string saved = tz != nullptr ? tz : "";
    // Searches afresh on each call, because the local time is worked out while the record is
    // filled. The hour sits above bit 11 of the packed time.
    auto hour = [&] {
        std::vector<FILEFINDBUF3> records;
        Search(t.Path("f"), &records);
        return records.at(0).ftimeLastWrite.packed >> 11;
    };
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(hour(), 22);
    // In this notation the sign is reversed: -9 means nine hours east of UTC. 22 + 9 = 31, which
    // is 7 o'clock on the next day.
    setenv("TZ", "JST-9", 1);
    EXPECT_EQ(hour(), 7);
    if (tz != nullptr) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
}

}  // namespace

namespace {

// Uses a file of the proc file system, which can be opened but stores no user extended attributes.
TEST(HostAttributes, AChangeThatNeedsTheAttributeWhereThereIsNoneGives282) {
    HFILE h = 0;
    std::uint32_t action = 0;
    ASSERT_EQ(Host.DosOpen("/proc/self/comm", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                           OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE, nullptr),
              NO_ERROR);
    FILESTATUS3 info{};
    ASSERT_EQ(Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.attrFile, FILE_ARCHIVED);
    // Hidden has no permission bit to hold it and the name has no leading dot, so this change
    // needs the stored attribute.
    info.attrFile = FILE_ARCHIVED | FILE_HIDDEN;
    EXPECT_EQ(Host.DosSetFileInfo(h, FIL_STANDARD, &info, sizeof info), ERROR_EAS_NOT_SUPPORTED);
    info.attrFile = FILE_ARCHIVED;  // nothing to change: nothing to refuse
    EXPECT_EQ(Host.DosSetFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    Host.DosClose(h);
}

}  // namespace

namespace {

int nextCalls = 0;

// An error from DosFindNext other than the normal end is treated as the end of that one listing.
// The call still succeeds, the search is closed, and the count covers what was listed. The descent
// searches the folder again by itself, which is why A/C/F3 appears although A/C was not listed.
TEST_F(FileTree, AFailingFindNextEndsThatPassOnly) {
    TempTree t;
    MakeExample(t);
    fake::HostSwap swap;
    SwapCountingSearch();
    Host.DosFindNext = [](HDIR h, void* b, std::uint32_t s, std::uint32_t* c) -> APIRET {
        if (++nextCalls == 1) return ERROR_GEN_FAILURE;  // after B (the search leaves out '.' and '..')
        return LinuxHost.DosFindNext(h, b, s, c);
    };
    openSearches = 0;
    nextCalls = 0;
    const auto r = fake::Call(SYSFILETREE, {t.Path("A/*"), "f", "SBO"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(openSearches, 0);
    // The top listing stops after B; the descent lists the rest of the tree.
    std::vector<std::string> names;
    for (const auto& a : fake::Rexx().assignments) names.push_back(a.value);
    const std::vector<std::string> expected = {t.Path("A/B"),      t.Path("A/B/D"),  t.Path("A/B/F2"),
                                               t.Path("A/B/D/F4"), t.Path("A/C/F3"), "5"};
    EXPECT_EQ(names, expected);
}

}  // namespace
