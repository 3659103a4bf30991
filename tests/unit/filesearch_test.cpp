// SPDX-License-Identifier: MIT
// Text file search: the line reader's line ends, chunk boundaries and 0x1A,
// the line rules, the options, the results, resources on every way out, and
// the chunk search against the plain line-by-line search.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filesys/filesearch.h"
#include "filesys/line_reader.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSFILESEARCH;

namespace {

using Lines = std::vector<std::string>;

class FileSearch : public ::testing::Test {
  protected:
    // Must stay before dir, which is initialised from its path; members are built in the order of
    // their declaration.
    scratch::TempDir place{"filesearch"};
    std::string dir = place.path;
    void SetUp() override {
        fake::Rexx().Reset();
        ASSERT_FALSE(dir.empty());
    }

    // Writes in binary mode and by size, so line ends and NULs reach the file as given. A second
    // call with the same name replaces the content, which the loops over "f.txt" rely on.
    std::string Make(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Every line ReadTextLine gives.
    static Lines ReadAll(const std::string& path) {
        Lines lines;
        LineReader reader;
        // The marker keeps a failed open apart from a file without lines.
        if (!OpenLineReader(path.c_str(), reader)) return {"<not opened>"};
        // One byte more than the longest line, for the NUL that ends it.
        char line[MaxLineLength + 1];
        while (ReadTextLine(line, MaxLineLength, reader)) lines.emplace_back(line);
        CloseLineReader(reader);
        return lines;
    }

    // SysFileSearch's result, and the stem it assigned as "NAME=value" in order.
    static std::pair<std::string, Lines> Search(const std::vector<fake::Arg>& args) {
        // Clears the assignments of an earlier call, so the list returned belongs to this one.
        fake::Rexx().Reset();
        const auto r = fake::Call(SYSFILESEARCH, args);
        Lines assigned;
        for (const auto& a : fake::Rexx().assignments) assigned.push_back(a.name + "=" + a.value);
        // A refused call becomes "code 40", which can't be mistaken for a result text such as "0"
        // or "3".
        return {r.code == 0 ? r.text : "code " + std::to_string(r.code), assigned};
    }
};

TEST_F(FileSearch, LineEnds) {
    struct Row {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    // A CR directly followed by LF is one end, any other CR or LF is an end of its own. So
    // "\r\n\n\r" has three ends and gives three empty lines, with no fourth after the last end.
    const std::vector<Row> rows = {
        {"crlf", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
        {"cr", "one\rtwo\rthree\r", {"one", "two", "three"}},
        {"lf", "one\ntwo\nthree\n", {"one", "two", "three"}},
        {"last line without end", "one\ntwo\nthree", {"one", "two", "three"}},
        {"lf cr is two ends", "one\n\rtwo", {"one", "", "two"}},
        {"cr cr lf", "one\r\r\ntwo", {"one", "", "two"}},
        {"empty lines", "\r\n\n\r", {"", "", ""}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"0x1A ends the file", "one\r\ntwo\x1Athree\r\n", {"one", "two"}},
        {"0x1A first", "\x1Aone\r\n", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(ReadAll(Make("f.txt", row.bytes)), row.lines) << row.name;
}

TEST_F(FileSearch, SameLinesAndNumbersForEveryLineEnd) {
    for (const char* end : {"\r\n", "\r", "\n"}) {
        std::string text;
        for (int i = 1; i <= 20; ++i) text += (i == 12 ? std::string("hello") : "line " + std::to_string(i)) + end;
        const std::string path = Make("f.txt", text);
        // The stem given as "s" is assigned in upper case and with its period added.
        EXPECT_EQ(Search({"hello", path, "s", "N"}), std::make_pair(std::string("0"), Lines{"S.1=12 hello", "S.0=1"}))
            << end;
        EXPECT_EQ(Search({"line 2", path, "s"}).second, (Lines{"S.1=line 2", "S.2=line 20", "S.0=2"})) << end;
    }
}

TEST_F(FileSearch, CrLfSplitAtTheChunkBoundaryCountsOnce) {
    // Byte 65535 is the CR, byte 65536 the LF of one line end.
    std::string text;
    int lines = 0;
    // Adds lines of 99 bytes and stops with at least two bytes left in the chunk, so the filler
    // length below can't wrap around. With a chunk of 65536 that is 661 lines or 65439 bytes, then
    // 96 times 'y' and the CR as byte 65535.
    while (text.size() + 100 < LineReaderChunk) {
        text += std::string(97, 'x') + "\r\n";
        ++lines;
    }
    text += std::string(LineReaderChunk - 1 - text.size(), 'y') + "\r\n";
    ++lines;
    ASSERT_EQ(text[LineReaderChunk - 1], '\r');
    text += "after hello\r\nlast hello";
    const std::string path = Make("f.txt", text);
    const Lines all = ReadAll(path);
    // If the split pair counted twice, an empty line would appear here and the numbers below would
    // be one too high.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(lines + 2));
    EXPECT_EQ(all[lines], "after hello");
    EXPECT_EQ(Search({"hello", path, "s", "N"}).second,
              (Lines{"S.1=" + std::to_string(lines + 1) + " after hello",
                     "S.2=" + std::to_string(lines + 2) + " last hello", "S.0=2"}));
}

TEST_F(FileSearch, EndOfFileByteBeyondTheFirstChunk) {
    std::string text;
    while (text.size() < LineReaderChunk + 5000) text += "filler\r\n";
    // In the second line "hello" stands after the 0x1A and the third line lies wholly behind it,
    // so one match is left.
    text += "found hello\r\nnot \x1A hello\r\nhello\r\n";
    const std::string path = Make("f.txt", text);
    EXPECT_EQ(Search({"hello", path, "s."}).second, (Lines{"S.1=found hello", "S.0=1"}));
    // A file that starts with 0x1A has no lines but is searched with success, while a file of no
    // bytes gives "3" (see Failures).
    EXPECT_EQ(Search({"x", Make("g.txt", "\x1Ax\r\n"), "s."}), std::make_pair(std::string("0"), Lines{"S.0=0"}));
}

TEST_F(FileSearch, LongLineIsItsFirst255AndOneLine) {
    // 250 + 5 = 255 characters, so "hello" ends exactly at the last column kept. The 'b' run
    // begins at column 256 and "tail" at 301.
    const std::string head = std::string(250, 'a') + "hello";
    const std::string path = Make("f.txt", head + std::string(45, 'b') + "tail\r\nnext hello\r\n");
    // The rest of the long line is skipped, not taken as a further line, so the next one has
    // number 2.
    EXPECT_EQ(Search({"hello", path, "s", "N"}).second, (Lines{"S.1=1 " + head, "S.2=2 next hello", "S.0=2"}));
    // A target beyond column 255 is not searched; one straddling it is not found.
    EXPECT_EQ(Search({"tail", path, "s"}).second, (Lines{"S.0=0"}));
    EXPECT_EQ(Search({"hellob", path, "s"}).second, (Lines{"S.0=0"}));
}

TEST_F(FileSearch, Options) {
    const std::string path = Make("f.txt", "first\r\nxABCx\r\n");
    struct Row {
        fake::Arg options;
        Lines assigned;
    };
    // Without C the case of letters does not matter, so "abc" finds "ABC". Option letters count in
    // either case, and the X changes nothing.
    const std::vector<Row> rows = {
        {fake::Omitted, {"S.1=xABCx", "S.0=1"}},
        {"", {"S.1=xABCx", "S.0=1"}},
        {"X", {"S.1=xABCx", "S.0=1"}},
        {"N", {"S.1=2 xABCx", "S.0=1"}},
        {"n", {"S.1=2 xABCx", "S.0=1"}},
        {"C", {"S.0=0"}},
        {"c", {"S.0=0"}},
        {"cn", {"S.0=0"}},
    };
    for (const Row& row : rows) EXPECT_EQ(Search({"abc", path, "s", row.options}).second, row.assigned) << *row.options;
    EXPECT_EQ(Search({"ABC", path, "s", "CN"}).second, (Lines{"S.1=2 xABCx", "S.0=1"}));
}

TEST_F(FileSearch, OnlyAsciiLettersFold) {
    const std::string path = Make("f.txt", "caf\xe9\r\nCAF\xc9\r\n");
    // 0xE9 and 0xC9 differ by 0x20, just like the two cases of an ASCII letter. A fold applied to
    // bytes beyond ASCII would find both lines here.
    EXPECT_EQ(Search({"caf\xe9", path, "s"}).second, (Lines{"S.1=caf\xe9", "S.0=1"}));
    EXPECT_EQ(Search({"CAF\xc9", path, "s"}).second, (Lines{"S.1=CAF\xc9", "S.0=1"}));
    EXPECT_EQ(Search({"caf", path, "s"}).second, (Lines{"S.1=caf\xe9", "S.2=CAF\xc9", "S.0=2"}));
}

TEST_F(FileSearch, Nuls) {
    const std::string path = Make("f.txt", std::string("keep\0hello\r\nsay hello\0 rest\r\na b\r\n", 33));
    // A NUL ends a line's text: after it nothing is searched or returned.
    EXPECT_EQ(Search({"hello", path, "s"}).second, (Lines{"S.1=say hello", "S.0=1"}));
    // A NUL in the target matches a blank.
    EXPECT_EQ(Search({std::string("a\0b", 3), path, "s"}).second, (Lines{"S.1=a b", "S.0=1"}));
    // The NUL at the end of the target counts too: "y" and a blank are found in "say hello".
    EXPECT_EQ(Search({std::string("y\0", 2), path, "s"}).second, (Lines{"S.1=say hello", "S.0=1"}));
}

TEST_F(FileSearch, Failures) {
    const std::string sub = dir + "/sub";
    mkdir(sub.c_str(), 0777);
    // Opening a FIFO for reading normally blocks until a writer comes, so a search that opened it
    // would hang here instead of giving "3".
    const std::string fifo = dir + "/fifo";
    mkfifo(fifo.c_str(), 0666);
    // Nothing is assigned on these failures, not even S.0.
    for (const std::string& name : {Make("empty.txt", ""), dir + "/missing.txt", sub, fifo})
        EXPECT_EQ(Search({"x", name, "s"}), std::make_pair(std::string("3"), Lines{})) << name;
}

TEST_F(FileSearch, InvalidCalls) {
    const std::string path = Make("f.txt", "x\r\n");
    // Wrong counts, an empty or omitted target, file or stem, a NUL inside the file name, and a
    // stem name of 600 characters.
    const std::vector<std::vector<fake::Arg>> calls = {
        {"x", path},
        {"x", path, "s", "", "extra"},
        {"", path, "s"},
        {fake::Omitted, path, "s"},
        {"x", "", "s"},
        {"x", path, ""},
        {"x", path, fake::Omitted},
        {"x", std::string(path + '\0' + "more"), "s"},
        {"x", path, std::string(600, 'S')},
    };
    for (const auto& call : calls) EXPECT_EQ(Search(call), std::make_pair(std::string("code 40"), Lines{}));
}

// Host entries that count what was acquired and released.
int opens, closes, allocations, frees, reads;
std::vector<std::uint64_t> allocationSizes;
// Counts an open when it succeeded, as just those need a close.
APIRET CountingOpen(const char* n, HFILE* h, std::uint32_t* a, std::uint64_t s, std::uint32_t at, std::uint32_t f,
                    std::uint32_t m, void* e) {
    const APIRET rc = LinuxHost.DosOpen(n, h, a, s, at, f, m, e);
    if (rc == NO_ERROR) ++opens;
    return rc;
}
// Counts the call whatever it returns, so a second close of the same handle would show.
APIRET CountingClose(HFILE h) {
    ++closes;
    return LinuxHost.DosClose(h);
}
// Notes the size before the request is passed on, so a refused request is listed too, while
// allocations counts the granted ones.
APIRET CountingAlloc(void** p, std::uint64_t size, std::uint32_t flags) {
    allocationSizes.push_back(size);
    const APIRET rc = LinuxHost.DosAllocMem(p, size, flags);
    if (rc == NO_ERROR) ++allocations;
    return rc;
}
APIRET CountingFree(void* p) {
    ++frees;
    return LinuxHost.DosFreeMem(p);
}
APIRET FailingAlloc(void**, std::uint64_t, std::uint32_t) { return ERROR_NOT_ENOUGH_MEMORY; }
// Reads that fail from the n-th on.
int failReadFrom;
// Once the limit is reached, later reads fail as well. The failing call leaves the buffer and the
// actual count untouched.
APIRET FailingRead(HFILE h, void* b, std::uint32_t l, std::uint32_t* actual) {
    if (++reads >= failReadFrom) return ERROR_GEN_FAILURE;
    return LinuxHost.DosRead(h, b, l, actual);
}

// Clears the counters and installs the counting entries. The base is constructed first, so the
// entries are set after it. DosRead is left alone; a test that needs failing reads sets it after
// creating this object.
struct Counting : fake::HostSwap {
    Counting() {
        opens = closes = allocations = frees = reads = 0;
        allocationSizes.clear();
        Host.DosOpen = CountingOpen;
        Host.DosClose = CountingClose;
        Host.DosAllocMem = CountingAlloc;
        Host.DosFreeMem = CountingFree;
    }
};

TEST_F(FileSearch, RefusedStemNameClosesTheFile) {
    std::string text;
    // 20000 lines of 12 bytes are 240000 bytes, more than three chunks, so much of the file is
    // still unread when the name is refused.
    for (int i = 0; i < 20000; ++i) text += "hello line\r\n";
    const std::string path = Make("f.txt", text);
    // The iterator's own descriptor is in the count each time, so it cancels out when two counts
    // are compared.
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = openDescriptors();
    for (int refuse : {1, 5}) {
        Counting counting;
        fake::Rexx().Reset();
        fake::Rexx().RefuseFrom(refuse);
        EXPECT_EQ(fake::Call(SYSFILESEARCH, {"hello", path, "s"}).code, 40u);
        // Refusing from the 5th name on leaves the four assignments made before it; refusing from
        // the first leaves none.
        EXPECT_EQ(fake::Rexx().assignments.size(), static_cast<std::size_t>(refuse - 1));
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(frees, allocations);
        EXPECT_EQ(openDescriptors(), before);
    }
    // Refused at STEM.0, after the file was closed.
    Counting counting;
    fake::Rexx().Reset();
    // "nothing" is not in the file, so S.0 is the sole name assigned and the refusal meets the end
    // of the search.
    fake::Rexx().refuse = [](const std::string& name) { return name == "S.0"; };
    EXPECT_EQ(fake::Call(SYSFILESEARCH, {"nothing", path, "s"}).code, 40u);
    EXPECT_EQ(closes, 1);
}

TEST_F(FileSearch, OneBufferOfAtMostAChunk) {
    std::string big;
    while (big.size() < 5 * LineReaderChunk) big += "some text\r\n";
    Counting counting;
    // A line has 11 bytes and each one matches, so the count is the size divided by 11. A chunk is
    // not a multiple of 11, so lines run across the boundaries and must be found once.
    EXPECT_EQ(Search({"text", Make("big.txt", big), "s"}).second.back(), "S.0=" + std::to_string(big.size() / 11));
    EXPECT_EQ(Search({"text", Make("small.txt", "small text\n"), "s"}).second.back(), "S.0=1");
    // The big file gets one chunk for its whole length, the small one just its 11 bytes.
    EXPECT_EQ(allocationSizes, (std::vector<std::uint64_t>{LineReaderChunk, 11}));
    EXPECT_EQ(frees, 2);
    EXPECT_EQ(closes, 2);
}

TEST_F(FileSearch, AllocationFailureGivesThree) {
    const std::string path = Make("f.txt", "hello\r\n");
    Counting counting;
    // Has to come after Counting, which installs its own allocation entry.
    Host.DosAllocMem = FailingAlloc;
    EXPECT_EQ(Search({"hello", path, "s"}), std::make_pair(std::string("3"), Lines{}));
    // The file is open by the time the buffer is requested, so this way out has to close it.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);
}

TEST_F(FileSearch, ReadFailures) {
    std::string text;
    while (text.size() < 3 * LineReaderChunk) text += "hello\r\n";
    const std::string path = Make("f.txt", text);
    Counting counting;
    Host.DosRead = FailingRead;
    failReadFrom = 1;  // the first read: nothing is assigned
    EXPECT_EQ(Search({"hello", path, "s"}), std::make_pair(std::string("3"), Lines{}));
    EXPECT_EQ(frees, allocations);
    EXPECT_EQ(closes, 1);
    // The same Counting object is still in use, so the read counter is set back by hand; otherwise
    // the first read would already fail.
    reads = 0;
    failReadFrom = 2;  // a later read: the lines of the first chunk stand, the cut one too
    // Searches for "he" so that the cut line matches too. With 7 bytes a line, 65536 bytes hold
    // 9362 full lines and the two bytes "he", which become match 9363.
    const auto [result, assigned] = Search({"he", path, "s"});
    EXPECT_EQ(result, "0");
    EXPECT_EQ(assigned.back(), "S.0=" + std::to_string(LineReaderChunk / 7 + 1));
    EXPECT_EQ(assigned[LineReaderChunk / 7], "S." + std::to_string(LineReaderChunk / 7 + 1) + "=he");
}

// What a search costs per file, in system calls: the status of a file of one
// chunk is read by its name (nothing but a regular file is opened), then it
// is opened, locked, checked and sized by one status read, read and closed,
// nothing more (no watch for a halt that could cut nothing short, no
// attribute read, no look at the name the file was opened by); one of several
// chunks also sets up the halt watch.
TEST_F(FileSearch, SystemCallsPerFile) {
    std::string big;
    while (big.size() < 2 * LineReaderChunk) big += "some text\r\n";
    const std::string files[] = {Make("small.txt", "one\r\ntwo text\r\n"), Make("big.txt", big)};
    struct Case {
        const char* call;
        unsigned small;  // the calls for the small file; for the big one at least one when not 0
        bool watched;    // made for the big file, the halt watch's
    };
    constexpr Case cases[] = {{"openat", 1, false},    {"flock", 1, false},      {"fstat", 1, false},
                              {"read", 1, false},      {"close", 1, false},      {"fstatat", 1, false},
                              {"fgetxattr", 0, false}, {"readlinkat", 0, false}, {"fcntl", 0, false},
                              {"sigaction", 0, true}};
    for (const Case& c : cases) {
        for (const std::string& file : files) {
            // The loop runs by reference, so comparing addresses tells which of the two files this
            // is.
            const bool small = &file == &files[0];
            fake::Rexx().Reset();
            // Created after the reset and just before the search, so the file writing above is not
            // counted.
            const faults::SystemCall count(c.call, 0, 0);
            EXPECT_EQ(Search({"text", file, "s"}).first, "0");
            // The number is exact for the small file. The big one needs several reads, so a call
            // it makes is just required to appear, and one it should not make has to stay at 0.
            if (small) EXPECT_EQ(count.Counted(), c.small) << c.call;
            else if (c.watched || c.small != 0) EXPECT_GE(count.Counted(), 1u) << c.call << " (big)";
            else EXPECT_EQ(count.Counted(), 0u) << c.call << " (big)";
        }
    }
}

// While the search reads, another process asks for an exclusive lock.
std::string lockedPath;
int lockAttempts, lockRefusals;
APIRET ReadTryingLock(HFILE h, void* b, std::uint32_t l, std::uint32_t* actual) {
    ++lockAttempts;
    // With -n, flock gives up at once with a non-zero status if the lock is held. A missing flock
    // command would look like a refusal too, but then the check after the search, which needs
    // status 0, fails. The attempt comes before the read, so the first one shows that the lock is
    // already held when reading starts.
    if (std::system(("flock -x -n '" + lockedPath + "' true").c_str()) != 0) ++lockRefusals;
    return LinuxHost.DosRead(h, b, l, actual);
}

TEST_F(FileSearch, ExclusiveLockRefusedWhileSearching) {
    std::string text;
    while (text.size() < 2 * LineReaderChunk) text += "hello\r\n";
    lockedPath = Make("f.txt", text);
    fake::HostSwap swap;
    Host.DosRead = ReadTryingLock;
    lockAttempts = lockRefusals = 0;
    EXPECT_EQ(Search({"hello", lockedPath, "s"}).first, "0");
    // One attempt per read. The text is 18725 lines of 7 bytes, 131075 in all: two full chunks and
    // 3 bytes, with no extra read to find the end.
    EXPECT_EQ(lockAttempts, 3);
    EXPECT_EQ(lockRefusals, 3);
    // Once the search is over, the lock is free.
    EXPECT_EQ(std::system(("flock -x -n '" + lockedPath + "' true").c_str()), 0);
}

// The chunk search against the plain search, on files full of what trips it.
struct Found {
    std::uint64_t number;
    std::string text;
    // Lets whole result lists be compared by number and text.
    bool operator==(const Found&) const = default;
};
// Copies the text by its length, so the results can still be compared after the reader is closed.
bool Collect(void* context, std::uint64_t number, const char* text, std::size_t length) {
    static_cast<std::vector<Found>*>(context)->push_back({number, std::string(text, length)});
    return true;
}

TEST_F(FileSearch, ChunkSearchEqualsLineSearch) {
    // Whole, split and differently cased targets mixed with line ends, so matches and ends fall on
    // chunk boundaries in many ways.
    const char* pieces[] = {"Hello", "hello", "HELLO", "hel", "lo", "\r", "\n", "\r\n", "\n\r", " ", "\xe9"};
    // Fixed seeds, so a failure can be repeated from the seed it prints.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        std::string text;
        while (text.size() < 3 * LineReaderChunk + 100) {
            // 0 to 10 pick a piece, 11 a NUL, 12 a run of up to 599 'w' that can pass the 255
            // columns kept, and 13 to 19 a short run of one letter. A new piece must be matched by
            // the limit 11 below.
            const unsigned pick = rng() % 20;
            if (pick < 11) text += pieces[pick];
            else if (pick == 11) text += '\0';
            else if (pick == 12) text += std::string(rng() % 600, 'w');
            else text += std::string(rng() % 20, static_cast<char>('a' + rng() % 26));
        }
        const std::string path = Make("r.txt", text);
        for (const char* target : {"hello", "Hello", "l", "lo hel", "o\r"}) {
            for (bool exact : {false, true}) {
                SearchTarget t;
                PrepareSearchTarget(t, target, std::strlen(target), exact);
                std::vector<Found> plain, chunked;
                LineReader reader;
                ASSERT_TRUE(OpenLineReader(path.c_str(), reader));
                SearchLines(reader, t, Collect, &plain);
                CloseLineReader(reader);
                ASSERT_TRUE(OpenLineReader(path.c_str(), reader));
                SearchChunks(reader, t, true, Collect, &chunked);
                CloseLineReader(reader);
                EXPECT_EQ(plain, chunked) << "seed " << seed << " target " << target << " exact " << exact;
                // Two empty lists would be equal as well, so the targets have to be found. "o\r"
                // is excepted because a CR ends a line and is not part of its text.
                EXPECT_FALSE(plain.empty() && std::strcmp(target, "o\r") != 0);
            }
        }
    }
}

TEST(LineEndCount, PairsCountOnce) {
    // The ends are CRLF after a, CR after b, LF after c, LF after d, the lone CR, CR after e, the
    // CRLF next to it and the CRLF at the end: 8.
    const std::string text = "a\r\nb\rc\nd\n\re\r\r\n" + std::string(100, 'x') + "\r\n";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_EQ(CountLineEnds(bytes, 0, text.size()), 8u);
    // From just after a CR: the LF that completes it does not count again.
    EXPECT_EQ(CountLineEnds(bytes, 2, text.size()), 7u);
}

}  // namespace
