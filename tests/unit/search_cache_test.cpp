// SPDX-License-Identifier: MIT
// What a directory search keeps for the next search of the same directory
// (while another search is open, as inside one tree search) never hides a
// change: after each changing host service, the next search of the directory
// sees the change.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "host/ea_records.h"
#include "host/file_records.h"
#include "host/profile_records.h"
#include "support/faults.h"
#include "support/scratch.h"

namespace {

// The part of a search record that the cache tests compare. The defaulted == lets two whole
// listings be compared at once, so an entry added, removed, resized or given other attributes
// makes them differ. Times are left out, so a change of time alone does not show.
struct Seen {
    std::uint32_t attributes;
    std::uint64_t size;
    bool operator==(const Seen&) const = default;
};
using Listing = std::map<std::string, Seen>;

// Hands each record a search of `spec` finds to `visit`.
template <typename Visit>
void EachEntry(const std::string& spec, Visit visit) {
    // HDIR_CREATE asks for a handle of its own, so this search can run while a test holds another
    // one open.
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 e;
    std::uint32_t count = 1;
    // A search that fails visits nothing, so to the caller it looks like an empty directory.
    if (Host.DosFindFirst(spec.c_str(), &h, 0x37, &e, sizeof e, &count, FIL_STANDARD) != NO_ERROR) return;
    do {
        visit(e);
        // The call writes back how many records it gave, so the request for one, all that `e` can
        // hold, is made again each time.
        count = 1;
    } while (Host.DosFindNext(h, &e, sizeof e, &count) == NO_ERROR);
    Host.DosFindClose(h);
}

Listing Search(const std::string& directory) {
    Listing out;
    // Keyed by name, so listings compare equal whatever order the entries were found in.
    EachEntry(directory + "/*", [&](const FILEFINDBUF3& e) { out[e.achName] = {e.attrFile, e.cbFile}; });
    return out;
}

// Gives a handle the caller must close. A failed open is recorded as a test failure but does not
// stop the test. `size` matters only where the flags create or replace the file.
HFILE OpenFile(const std::string& path, std::uint32_t flags, std::uint32_t mode, std::uint64_t size = 0) {
    HFILE h = -1;
    std::uint32_t action = 0;
    EXPECT_EQ(Host.DosOpen(path.c_str(), &h, &action, size, FILE_NORMAL, flags, mode, nullptr), NO_ERROR) << path;
    return h;
}

constexpr std::uint32_t ForChange = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY;
constexpr std::uint32_t ForWrite = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;
// Fails on a file that is already there, so a "creating" case cannot pass by opening an old one.
constexpr std::uint32_t CreateNew = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;

void SetWord(const std::string& path, std::uint32_t word) {
    const HFILE h = OpenFile(path, OPEN_ACTION_OPEN_IF_EXISTS, ForChange);
    FILESTATUS3 info{};
    // Read first, so the write below hands back the file's own times and only the attribute word
    // is new.
    EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    // The whole word is replaced, not added to: a bit missing from `word` is cleared.
    info.attrFile = word;
    EXPECT_EQ(Host.DosSetFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    Host.DosClose(h);
}

// Writes the attribute `name` of `path` through the extended-attribute level.
void PutAttribute(const std::string& path, const std::string& name, const std::string& value) {
    const HFILE h = OpenFile(path, OPEN_ACTION_OPEN_IF_EXISTS, ForWrite);
    // Header, name, its null and the value must all fit in these 256 bytes; nothing here checks
    // it. The zero fill also leaves the entry's next offset at 0, which marks it as the last in
    // the list.
    alignas(FEA2LIST) char list[256] = {};
    auto* fea = reinterpret_cast<FEA2LIST*>(list);
    FEA2& entry = fea->list[0];
    entry.cbName = static_cast<std::uint8_t>(name.size());
    entry.cbValue = static_cast<std::uint16_t>(value.size());
    // The terminating null is copied too, though cbName does not count it; the value starts right
    // after it.
    std::memcpy(entry.szName, name.c_str(), name.size() + 1);
    std::memcpy(FeaValue(&entry), value.data(), value.size());
    // For "vormelak.attrib" (15 bytes) and a value such as "0x04 1500000000.000000005" (25 bytes)
    // this is the overhead plus 40.
    fea->cbList = static_cast<std::uint32_t>(FEA2LIST_OVERHEAD + name.size() + value.size());
    EAOP2 request{nullptr, fea, 0};
    EXPECT_EQ(Host.DosSetFileInfo(h, FIL_QUERYEASIZE, &request, sizeof request), NO_ERROR);
    Host.DosClose(h);
}

// The text of the attribute word for `path` as it is now.
std::string StoredWord(const std::string& path, unsigned word) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    char text[64];
    // Nanoseconds are padded to nine digits, so 5 ns reads .000000005 and not .5. The time has to
    // be the file's present one: the case using this expects FILE_SYSTEM alone, while the
    // SearchDots test stores a time that does not match and expects FILE_ARCHIVED as well.
    std::snprintf(text, sizeof text, "0x%02X %lld.%09ld", word, static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec);
    return text;
}

bool WriteProfile(const std::string& path, const std::string& value) {
    const HINI h = Host.PrfOpenProfile(1, path.c_str());
    const bool ok =
        h != 0 && Host.PrfWriteProfileData(h, "app", "key", value.data(), static_cast<std::uint32_t>(value.size()));
    // Closed before returning, on failure too, so the caller's next search comes after all the
    // work on the profile.
    Host.PrfCloseProfile(h);
    return ok;
}

// Each row runs in a fresh tree: search, search again to prove the listing is kept, make the
// change, search once more. `seen` checks the one expected difference, and a last search with
// nothing held open checks all the rest.
TEST(SearchCache, EveryChangingServiceIsSeenByTheNextSearchOfItsDirectory) {
    struct Change {
        const char* service;
        std::function<void(const std::string& dir)> change;
        std::function<void(const Listing& before, const Listing& after)> seen;
    };
    const Change changes[] = {
        {"DosDelete", [](const std::string& d) { EXPECT_EQ(Host.DosDelete((d + "/a").c_str()), NO_ERROR); },
         [](const Listing&, const Listing& after) { EXPECT_EQ(after.count("a"), 0u); }},
        {"DosCreateDir",
         [](const std::string& d) { EXPECT_EQ(Host.DosCreateDir((d + "/made").c_str(), nullptr), NO_ERROR); },
         [](const Listing&, const Listing& after) {
             // at() throws on a missing name, so the presence is asserted first; a failed ASSERT
             // leaves just this lambda.
             ASSERT_EQ(after.count("made"), 1u);
             EXPECT_NE(after.at("made").attributes & FILE_DIRECTORY, 0u);
         }},
        {"DosDeleteDir", [](const std::string& d) { EXPECT_EQ(Host.DosDeleteDir((d + "/sub").c_str()), NO_ERROR); },
         [](const Listing&, const Listing& after) { EXPECT_EQ(after.count("sub"), 0u); }},
        {"DosSetFileInfo, hidden", [](const std::string& d) { SetWord(d + "/a", FILE_ARCHIVED | FILE_HIDDEN); },
         [](const Listing&, const Listing& after) {
             EXPECT_EQ(after.at("a").attributes, FILE_ARCHIVED | FILE_HIDDEN);
         }},
        {"DosSetFileInfo, read-only", [](const std::string& d) { SetWord(d + "/a", FILE_ARCHIVED | FILE_READONLY); },
         [](const Listing&, const Listing& after) {
             EXPECT_EQ(after.at("a").attributes, FILE_ARCHIVED | FILE_READONLY);
         }},
        {"DosSetFileInfo, extended attributes",
         [](const std::string& d) { PutAttribute(d + "/a", "vormelak.attrib", StoredWord(d + "/a", 0x04)); },
         [](const Listing&, const Listing& after) { EXPECT_EQ(after.at("a").attributes, FILE_SYSTEM); }},
        {"DosOpen, creating", [](const std::string& d) { Host.DosClose(OpenFile(d + "/fresh", CreateNew, ForWrite)); },
         [](const Listing&, const Listing& after) { EXPECT_EQ(after.count("fresh"), 1u); }},
        {"DosOpen, creating with a size",
         [](const std::string& d) { Host.DosClose(OpenFile(d + "/sized", CreateNew, ForWrite, 100)); },
         [](const Listing&, const Listing& after) {
             ASSERT_EQ(after.count("sized"), 1u);
             EXPECT_EQ(after.at("sized").size, 100u);
         }},
        {"DosOpen, replacing",
         [](const std::string& d) { Host.DosClose(OpenFile(d + "/b", OPEN_ACTION_REPLACE_IF_EXISTS, ForWrite)); },
         [](const Listing& before, const Listing& after) {
             // The old size is checked too: "bbbb" gives 4, so the 0 below is a real change and
             // not what was there from the start.
             EXPECT_EQ(before.at("b").size, 4u);
             EXPECT_EQ(after.at("b").size, 0u);
         }},
        {"PrfWriteProfileData, creating", [](const std::string& d) { EXPECT_TRUE(WriteProfile(d + "/new.ini", "v")); },
         [](const Listing&, const Listing& after) {
             ASSERT_EQ(after.count("new.ini"), 1u);
             EXPECT_GT(after.at("new.ini").size, 0u);
         }},
        {"PrfWriteProfileData, growing",
         [](const std::string& d) { EXPECT_TRUE(WriteProfile(d + "/old.ini", std::string(60000, 'v'))); },
         [](const Listing& before, const Listing& after) {
             // The value grows from 1 byte to 60000; only the direction is checked, as the exact
             // size depends on the profile's format.
             EXPECT_GT(after.at("old.ini").size, before.at("old.ini").size);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.service);
        scratch::TempDir d;
        // The outer search is on a sibling, so `dir` is kept merely because some search is open,
        // not because it is being searched itself.
        const std::string other = d.Dir("other"), dir = d.Dir("dir");
        d.File("dir/a");
        d.Dir("dir/sub");
        {
            std::FILE* f = std::fopen((dir + "/b").c_str(), "w");
            std::fputs("bbbb", f);
            std::fclose(f);
        }
        // Made before the first search, so the growing case has an old size to compare with.
        ASSERT_TRUE(WriteProfile(dir + "/old.ini", "v"));

        // An outer search held open, as a tree search holds its own.
        HDIR outer = HDIR_CREATE;
        FILEFINDBUF3 e;
        std::uint32_t count = 1;
        ASSERT_EQ(Host.DosFindFirst((other + "/*").c_str(), &outer, 0x37, &e, sizeof e, &count, FIL_STANDARD),
                  NO_ERROR);
        const Listing before = Search(dir);
        {
            // The directory is kept: searching it again reads nothing.
            const faults::SystemCall reads("getdents64", 0, 0);
            // The equality alone would also hold after a fresh read; the count of zero is what
            // shows that the kept listing answered. The counter ends with this block, before the
            // change.
            EXPECT_EQ(Search(dir), before);
            EXPECT_EQ(reads.Counted(), 0u) << "the search keeps what it read";
        }
        c.change(dir);
        const Listing after = Search(dir);
        c.seen(before, after);
        Host.DosFindClose(outer);
        // With the outer search closed this one serves as the reference: it would differ if
        // `after` held something stale that `seen` does not look at, such as another entry's size.
        EXPECT_EQ(Search(dir), after);
    }
}

// The records of "." and ".." of a search of `directory`.
std::map<std::string, FILEFINDBUF3> Dots(const std::string& directory) {
    std::map<std::string, FILEFINDBUF3> out;
    // The pattern also matches ordinary names that begin with a dot, hence the exact comparison
    // below.
    EachEntry(directory + "/.*", [&](const FILEFINDBUF3& e) {
        if (std::strcmp(e.achName, ".") == 0 || std::strcmp(e.achName, "..") == 0) out[e.achName] = e;
    });
    return out;
}

// The name is left out on purpose: ".." of one directory is compared with "." of its parent.
bool SameRecord(const FILEFINDBUF3& a, const FILEFINDBUF3& b) {
    return a.attrFile == b.attrFile && a.cbFile == b.cbFile && a.fdateLastWrite.packed == b.fdateLastWrite.packed &&
           a.ftimeLastWrite.packed == b.ftimeLastWrite.packed && a.isLink == b.isLink;
}

void SetTime(const std::string& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SearchDots, DotAndDotDotDescribeTheDirectoryAndItsParent) {
    scratch::TempDir d;
    // Parents come before children, as mkdir makes one level only; declarators are initialised
    // from left to right.
    const std::string a = d.Dir("A"), b = d.Dir("A/B"), elsewhere = d.Dir("elsewhere"), c = d.Dir("elsewhere/C");
    // The target is resolved from A, so the link leads to elsewhere/C, whose parent is "elsewhere"
    // and not A.
    ASSERT_EQ(symlink("../elsewhere/C", (a + "/link").c_str()), 0);
    // Length 16 is the text without its null. It is set directly on the file system, past the
    // host, with a time of 0 that will not match A's.
    ASSERT_EQ(setxattr(a.c_str(), "user.vormelak.attrib", "0x06 0.000000000", 16, 0), 0);  // hidden, system
    SetTime(b, 1500000000);
    SetTime(elsewhere, 1400000000);
    // Times are set once all entries exist, because adding an entry to a directory moves its
    // modification time. Three distinct values keep the records of A, B and "elsewhere" apart.
    SetTime(a, 1600000000);

    // Looked up by name: no search of the parent is open.
    const auto alone = Dots(b);
    const auto linked = Dots(a + "/link");
    const auto parent = Dots(a);
    ASSERT_EQ(alone.size(), 2u);
    ASSERT_EQ(linked.size(), 2u);
    ASSERT_EQ(parent.size(), 2u);
    EXPECT_EQ(alone.at(".").attrFile, FILE_DIRECTORY | FILE_HIDDEN);  // a dot name without the attribute
    EXPECT_TRUE(SameRecord(alone.at(".."), parent.at(".")));
    // The stored 0x06 gives hidden and system; archived is expected on top, as the stored time 0
    // is not A's 1600000000.
    EXPECT_EQ(alone.at("..").attrFile, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
    EXPECT_FALSE(SameRecord(linked.at(".."), parent.at(".")));  // the parent of C, through the link

    // While the parent's search is open, as in a tree search, the same records.
    HDIR outer = HDIR_CREATE;
    FILEFINDBUF3 e;
    std::uint32_t count = 1;
    ASSERT_EQ(Host.DosFindFirst((a + "/*").c_str(), &outer, 0x37, &e, sizeof e, &count, FIL_STANDARD), NO_ERROR);
    std::map<std::string, FILEFINDBUF3> within;
    {
        const faults::SystemCall lookups("fstatat", 0, 0);
        within = Dots(b);
        // Zero lookups shows that both records came from what the open searches already hold; the
        // comparisons further down show that they are still right.
        EXPECT_EQ(lookups.Counted(), 0u) << "neither is looked up by name";
    }
    const auto linkedWithin = Dots(a + "/link");
    // Closed before the assertions that can leave the test early, but after the linked search,
    // which needs it open.
    Host.DosFindClose(outer);
    ASSERT_EQ(within.size(), 2u);
    EXPECT_TRUE(SameRecord(within.at("."), alone.at(".")));
    EXPECT_TRUE(SameRecord(within.at(".."), alone.at("..")));
    ASSERT_EQ(linkedWithin.size(), 2u);
    EXPECT_TRUE(SameRecord(linkedWithin.at(".."), linked.at("..")));
}

}  // namespace

namespace {

// A search for names only reads no status of a regular file; the next search
// of the same directory, kept meanwhile, still describes every entry whole.
TEST(SearchCache, NamesOnlyEntriesAreDescribedWhenASearchNeedsMore) {
    scratch::TempDir place{"names-only"};
    const std::string dir = place.path + "/d";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    constexpr int files = 20;
    for (int i = 0; i < files; ++i) {
        FILE* f = std::fopen((dir + "/f" + std::to_string(i) + ".txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // File i holds i + 1 bytes, so sizes run from 1 to 20 and a record given to the wrong name
        // shows.
        std::fputs(std::string(static_cast<std::size_t>(i + 1), 'x').c_str(), f);
        std::fclose(f);
    }
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f0.txt", (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir + "/dirlink").c_str()), 0);

    HDIR outer = HDIR_CREATE;
    FILEFINDBUF3 e;
    std::uint32_t count = 1;
    ASSERT_EQ(Host.DosFindFirst((place.path + "/*").c_str(), &outer, 0x37, &e, sizeof e, &count, FIL_STANDARD),
              NO_ERROR);
    std::map<std::string, bool> named;  // name, and whether it was found as a directory
    {
        const faults::SystemCall status("fstatat", 0, 0);
        HDIR h = HDIR_CREATE;
        count = 1;
        ASSERT_EQ(
            Host.DosFindFirst((dir + "/*").c_str(), &h, 0x37 | FIND_NAMES_ONLY, &e, sizeof e, &count, FIL_STANDARD),
            NO_ERROR);
        do {
            // Only the name and the directory bit are used from these records; sizes are left to
            // the full search.
            named[e.achName] = (e.attrFile & FILE_DIRECTORY) != 0;
            count = 1;
        } while (Host.DosFindNext(h, &e, sizeof e, &count) == NO_ERROR);
        Host.DosFindClose(h);
        // The limit is below 20 rather than zero, which leaves room for status reads of entries
        // that are not regular files, such as the two links.
        EXPECT_LT(status.Counted(), static_cast<unsigned>(files)) << "a status read per regular file";
    }
    // Must run while `outer` is open, so that it starts from the entries the names-only search
    // left behind. The search after the close is the fresh one it is compared with.
    const Listing whole = Search(dir);
    Host.DosFindClose(outer);
    EXPECT_EQ(whole, Search(dir)) << "the kept entries were described as a fresh search describes them";
    // Equal counts, together with each name of `whole` being found below, make the two sets of
    // names the same.
    ASSERT_EQ(named.size(), whole.size());
    for (const auto& [name, seen] : whole) {
        ASSERT_EQ(named.count(name), 1u) << name;
        EXPECT_EQ(named[name], (seen.attributes & FILE_DIRECTORY) != 0) << name;
    }
    EXPECT_EQ(whole.at("f4.txt").size, 5u);
    EXPECT_EQ(whole.at("link").size, 1u);  // a link by what it points to
    // A directory entry's own type says only "link", so telling these two apart requires following
    // them even in a names-only search.
    EXPECT_TRUE(named.at("dirlink"));
    EXPECT_FALSE(named.at("link"));
}

}  // namespace
