// SPDX-License-Identifier: MIT
// SysGetMessage and DosGetMessage: the arguments the entry passes on, and
// message catalogs made here with gencat: the search, the inserts, the cut at
// 500 bytes, and the texts for a missing number or file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/linux/system/dos_messages.h"
#include "host/linux/system/system.h"
#include "host/system_records.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSGETMESSAGE;

namespace {

using scratch::Cwd;
using scratch::Env;
using scratch::TempDir;

// Makes the catalog `path` from gencat source lines (set 1). gencat reads its
// source in the locale's character set, which must be UTF-8 for the lines
// that hold UTF-8 text, whatever the caller's locale.
void MakeCatalog(const std::string& path, const std::vector<std::string>& lines) {
    const std::string source = path + ".src";
    {
        std::ofstream out(source);
        out << "$set 1\n";
        for (const std::string& line : lines) out << line << "\n";
    }
    ASSERT_EQ(std::system(("rm -f '" + path + "' && LC_ALL=C.UTF-8 gencat '" + path + "' '" + source + "'").c_str()),
              0);
}

// The library file as dladdr reports it, for the search of the data folder.
std::string libraryFile;
int FakeDladdr(const void*, Dl_info* info) {
    *info = Dl_info{};
    info->dli_fname = libraryFile.c_str();
    return 1;
}

// A message fetched with the Linux host entry.
struct Fetched {
    APIRET code;
    std::string text;
};
Fetched Fetch(std::uint32_t number, const char* file, const std::vector<std::string>& inserts = {},
              std::uint32_t size = 500) {
    std::vector<MessageInsert> table;
    for (const std::string& s : inserts) table.push_back({s.data(), s.size()});
    std::vector<char> buffer(size + 1, '#');
    std::uint32_t length = 12345;
    const APIRET code = linux_host::DosGetMessage(table.data(), static_cast<std::uint32_t>(table.size()), buffer.data(),
                                                  size, number, file, &length);
    EXPECT_LE(length, size);
    return {code, std::string(buffer.data(), length)};
}

// A scratch folder holding the caller's catalogs and a library folder with
// its own default file, both away from the real ones.
struct MessageScene {
    TempDir d;
    fake::HostSwap swap;
    Env nlspath{"NLSPATH", nullptr};
    std::string lib;
    MessageScene() {
        lib = d.Dir("lib");
        libraryFile = lib + "/libvormelak.so";
        linux_host::Sys.dladdr = FakeDladdr;
    }
};

TEST(SysGetMessage, ArgumentsAndWhatReachesTheHost) {
    fake::HostSwap swap;
    static std::uint32_t number, count, size;
    static std::string file;
    static std::vector<std::string> inserts;
    Host.DosGetMessage = [](const MessageInsert* table, std::uint32_t n, char* buffer, std::uint32_t s,
                            std::uint32_t num, const char* f, std::uint32_t* length) -> APIRET {
        number = num, count = n, size = s, file = f;
        inserts.clear();
        for (std::uint32_t i = 0; i < n; ++i) inserts.emplace_back(table[i].text, table[i].length);
        std::memcpy(buffer, "text", 4);
        *length = 4;
        return NO_ERROR;
    };
    using A = std::vector<fake::Arg>;
    struct Case {
        A args;
        ULONG code;
        std::uint32_t number;
        std::string file;
        std::vector<std::string> inserts;
    };
    const std::string nul("a\0b", 3);
    const Case cases[] = {
        {{"7"}, 0, 7, "KVE001.MSG", {}},
        {{"007", ""}, 0, 7, "KVE001.MSG", {}},
        {{"1", fake::Omitted, "x"}, 0, 1, "KVE001.MSG", {"x"}},
        {{"0", "my.msg", "", nul}, 0, 0, "my.msg", {"", nul}},
        {{"2", "f", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         0,
         2,
         "f",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {{"2", "f", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 40, 0, "", {}},
        {{}, 40, 0, "", {}},
        {{fake::Omitted}, 40, 0, "", {}},
        {{""}, 40, 0, "", {}},
        {{"-1"}, 40, 0, "", {}},
        {{"1.5"}, 40, 0, "", {}},
        {{"1234567890"}, 40, 0, "", {}},
        {{"-"}, 40, 0, "", {}},
        {{"1", "f", "a", fake::Omitted, "c"}, 40, 0, "", {}},
        {{"1", std::string("f\0.msg", 6)}, 40, 0, "", {}},
    };
    for (const Case& c : cases) {
        number = 999, file = "unset", inserts = {"unset"};
        const fake::CallResult r = fake::Call(SYSGETMESSAGE, c.args);
        ASSERT_EQ(r.code, c.code) << c.args.size();
        if (c.code != 0) {
            EXPECT_EQ(file, "unset") << "no host call for an invalid call";
            continue;
        }
        EXPECT_EQ(r.text, "text");
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(inserts, c.inserts);
        EXPECT_EQ(size, 500u);
    }
}

TEST(SysGetMessage, ALongMessageGetsABufferOfItsLengthOrTwo) {
    fake::HostSwap swap;
    Host.DosGetMessage = [](const MessageInsert*, std::uint32_t, char* buffer, std::uint32_t size, std::uint32_t,
                            const char*, std::uint32_t* length) -> APIRET {
        std::memset(buffer, 'm', size);
        *length = size;
        return NO_ERROR;
    };
    fake::CallResult r = fake::Call(SYSGETMESSAGE, {"1"}, 256);
    EXPECT_TRUE(r.newBuffer);
    EXPECT_EQ(r.text, std::string(500, 'm'));
    r = fake::Call(SYSGETMESSAGE, {"1"}, 500);
    EXPECT_FALSE(r.newBuffer);
    EXPECT_EQ(r.text.size(), 500u);
    Host.DosAllocMem = [](void**, std::uint64_t, std::uint32_t) -> APIRET { return ERROR_NOT_ENOUGH_MEMORY; };
    r = fake::Call(SYSGETMESSAGE, {"1"}, 256);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "2");
}

TEST(MessageInserts, OnePassLeftToRight) {
    const std::string nul("N\0L", 3);
    const std::vector<std::string_view> nine = {"one", "%2", "", nul, "5", "6", "7", "8", "nine"};
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"a %1 b %9 c", 9, "a one b nine c"},
        {"%2%1", 9, "%2one"},  // an insert's own %2 is not expanded again
        {"[%3]", 9, "[]"},
        {"[%4]", 9, "[" + nul + "]"},
        {"%0 %x %% %", 9, "%0 %x %% %"},
        {"%%1", 9, "%one"},
        {"%1 %2 %3", 1, "one %2 %3"},  // beyond the inserts given
        {"%1", 0, "%1"},
        {"", 9, ""},
        {"%10", 9, "one0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linux_host::ExpandInserts(c.text, std::span(nine).first(c.count)), c.expected) << c.text;
}

TEST(MessageInserts, TheCutKeepsWholeCharacters) {
    struct Case {
        std::string text;
        std::size_t size;
        std::size_t kept;
    };
    const Case cases[] = {
        {"abc", 5, 3},
        {"abcdef", 3, 3},
        {"ab\xc3\xa9", 3, 2},  // a two-byte character that would be cut
        {"ab\xc3\xa9", 4, 4},
        {"a\xe2\x82\xac", 3, 1},  // three bytes
        {"a\xe2\x82\xac"
         "b",
         4, 4},
        {"\xf0\x9f\x98\x80xyz", 3, 0},     // four bytes, none fits
        {"ab\x80\x80\x80\x80\x80", 4, 4},  // not UTF-8: cut where it falls
        {"ab\xe9", 2, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(linux_host::WholeCharacterLength(c.text, c.size), c.kept) << c.text;
}

TEST(MessageSearch, NlsPathTemplates) {
    struct Case {
        std::string element, locale, expected;
    };
    const Case cases[] = {
        {"/usr/share/%L/%N", "de_DE.UTF-8@euro", "/usr/share/de_DE.UTF-8@euro/app.msg"},
        {"/m/%l/%t/%c/%N.cat", "pt_BR.ISO-8859-1", "/m/pt/BR/ISO-8859-1/app.msg.cat"},
        {"/m/%l_%t/%N", "fr", "/m/fr_/app.msg"},
        {"/m/%l/%c/%N", "en.UTF-8", "/m/en/UTF-8/app.msg"},
        {"100%%/%N%", "C", "100%/app.msg%"},
        {"/%q/%N", "C", "/%q/app.msg"},
        {"/fixed/file", "C", "/fixed/file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linux_host::ExpandCatalogTemplate(c.element, "app.msg", c.locale), c.expected) << c.element;
}

TEST(DosGetMessage, TextsInsertsAndTheCut) {
    MessageScene scene;
    const std::string file = scene.d.path + "/app.msg";
    const std::string euro = "\xe2\x82\xac";
    MakeCatalog(file, {"1 plain text, no line end", "2 %1|%2|%3|%4|%5|%6|%7|%8|%9", "3 %0 %x %% %1 %5",
                       "4 " + std::string(490, 'a') + "%1", "5 " + std::string(499, 'b') + euro});
    EXPECT_EQ(Fetch(1, file.c_str()).text, "plain text, no line end");
    EXPECT_EQ(Fetch(2, file.c_str(), {"a", "%1", "", "d", "e", "f", "g", "h", "i"}).text, "a|%1||d|e|f|g|h|i");
    EXPECT_EQ(Fetch(3, file.c_str(), {"one"}).text, "%0 %x %% one %5");
    // Made longer than 500 bytes by its insert: cut before the character that would not fit.
    Fetched f = Fetch(4, file.c_str(), {"xxxxxxxx" + euro + "yyy"});
    EXPECT_EQ(f.code, NO_ERROR);
    EXPECT_EQ(f.text, std::string(490, 'a') + "xxxxxxxx");
    f = Fetch(5, file.c_str());
    EXPECT_EQ(f.text, std::string(499, 'b'));
    // A smaller buffer cuts the same way.
    EXPECT_EQ(Fetch(1, file.c_str(), {}, 5).text, "plain");
}

TEST(DosGetMessage, MissingNumbersAndFilesUseTheDefaultFile) {
    MessageScene scene;
    MakeCatalog(scene.lib + "/KVE001.MSG", {"317 number %1 not in %2", "318 no file %1", "2 default two"});
    const std::string file = scene.d.path + "/app.msg";
    MakeCatalog(file, {"1 one"});
    Cwd cwd(scene.d.path);
    Fetched f = Fetch(9, "app.msg", {"ignored"});
    EXPECT_EQ(f.code, ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(f.text, "number 9 not in app.msg");
    f = Fetch(0, "app.msg");  // a catalog holds no message 0
    EXPECT_EQ(f.code, ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(f.text, "number 0 not in app.msg");
    f = Fetch(1, "none.msg", {"ignored"});
    EXPECT_EQ(f.code, ERROR_MR_UN_ACC_MSGF);
    EXPECT_EQ(f.text, "no file none.msg");
    f = Fetch(1, "sub/none.msg");
    EXPECT_EQ(f.text, "no file sub/none.msg");
    EXPECT_EQ(Fetch(2, DEFAULT_MESSAGE_FILE).text, "default two");
    EXPECT_EQ(Fetch(99, DEFAULT_MESSAGE_FILE).text, "number 99 not in KVE001.MSG");
    // A name holding a '%' is not read as holding inserts.
    EXPECT_EQ(Fetch(1, "%1%2.msg").text, "no file %1%2.msg");
}

TEST(DosGetMessage, WithoutTheDefaultFileABuiltInSentence) {
    MessageScene scene;
    Cwd cwd(scene.d.path);
    Fetched f = Fetch(1, "none.msg");
    EXPECT_EQ(f.code, ERROR_MR_UN_ACC_MSGF);
    EXPECT_EQ(f.text, "The message file none.msg cannot be found or read.");
    MakeCatalog(scene.d.path + "/app.msg", {"1 one"});
    f = Fetch(7, "app.msg");
    EXPECT_EQ(f.code, ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(f.text, "Message 7 is not in the message file app.msg.");
    // Without dladdr's answer the data folder is simply not searched.
    linux_host::Sys.dladdr = [](const void*, Dl_info*) { return 0; };
    EXPECT_EQ(Fetch(1, "none.msg").code, ERROR_MR_UN_ACC_MSGF);
}

TEST(DosGetMessage, WhereABareNameIsLookedFor) {
    MessageScene scene;
    const std::string here = scene.d.Dir("here"), nls = scene.d.Dir("nls"), de = scene.d.Dir("nls/de");
    scene.d.Dir("share");
    scene.d.Dir("share/vormelak");
    MakeCatalog(here + "/a.msg", {"1 from the current directory"});
    MakeCatalog(nls + "/a.msg", {"1 from NLSPATH"});
    MakeCatalog(de + "/b.msg.cat", {"1 from NLSPATH by language"});
    MakeCatalog(scene.lib + "/c.msg", {"1 beside the library"});
    MakeCatalog(scene.d.path + "/share/vormelak/d.msg", {"1 from ../share/vormelak"});
    Cwd cwd(here);
    Env lang("LANG", "de_AT.UTF-8");
    Env lcAll("LC_ALL", nullptr);
    Env lcMessages("LC_MESSAGES", nullptr);
    Env path("NLSPATH", "::" + nls + "/%l/%N.cat:" + nls + "/%N");
    EXPECT_EQ(Fetch(1, "a.msg").text, "from the current directory");
    EXPECT_EQ(Fetch(1, "b.msg").text, "from NLSPATH by language");
    EXPECT_EQ(Fetch(1, "c.msg").text, "beside the library");
    // An installed prefix: lib/ or a multiarch lib/x86_64-linux-gnu/ beside share/.
    EXPECT_EQ(Fetch(1, "d.msg").text, "from ../share/vormelak");
    scene.d.Dir("lib/multiarch");
    libraryFile = scene.lib + "/multiarch/libvormelak.so";
    EXPECT_EQ(Fetch(1, "d.msg").text, "from ../share/vormelak");
    EXPECT_EQ(Fetch(1, "c.msg").code, ERROR_MR_UN_ACC_MSGF) << "not in the folder above";
    scene.d.Dir("lib/multiarch/deeper");
    libraryFile = scene.lib + "/multiarch/deeper/libvormelak.so";
    EXPECT_EQ(Fetch(1, "d.msg").code, ERROR_MR_UN_ACC_MSGF) << "no further up";
    // A name with a directory part is used as it is and nowhere else; case counts.
    EXPECT_EQ(Fetch(1, "../nls/a.msg").text, "from NLSPATH");
    EXPECT_EQ(Fetch(1, "./c.msg").code, ERROR_MR_UN_ACC_MSGF);
    EXPECT_EQ(Fetch(1, "A.MSG").code, ERROR_MR_UN_ACC_MSGF);
    Env drives("VORMELAK_DRIVES", "C=/;M=" + nls);
    EXPECT_EQ(Fetch(1, "M:\\a.msg").text, "from NLSPATH");
}

TEST(DosGetMessage, WhatIsNoCatalogCountsAsMissingAndNeverBlocks) {
    MessageScene scene;
    Cwd cwd(scene.d.path);
    ASSERT_EQ(mkfifo("fifo.msg", 0644), 0);
    scene.d.Dir("dir.msg");
    std::ofstream("text.msg") << "1 not compiled\n";
    std::ofstream("empty.msg");
    // The catalog the fallbacks would find: a FIFO in front of it is passed over.
    MakeCatalog(scene.lib + "/fifo.msg", {"1 the real one"});
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"./fifo.msg", "dir.msg", "text.msg", "empty.msg", "/dev/zero"})
        EXPECT_EQ(Fetch(1, name).code, ERROR_MR_UN_ACC_MSGF) << name;
    EXPECT_EQ(Fetch(1, "fifo.msg").text, "the real one");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DosGetMessage, TheLengthIsSetOnEveryOutcome) {
    MessageScene scene;
    std::uint32_t length = 77;
    char buffer[8];
    EXPECT_EQ(linux_host::DosGetMessage(nullptr, 0, nullptr, 8, 1, "x", &length), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(length, 0u);
    length = 77;
    EXPECT_EQ(linux_host::DosGetMessage(nullptr, 0, buffer, 0, 1, "x", &length), ERROR_MR_UN_ACC_MSGF);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(linux_host::DosGetMessage(nullptr, 0, buffer, 8, 1, "x", nullptr), ERROR_INVALID_PARAMETER);
}

// ---- Catalogs as bytes: what gencat writes, in both byte orders, and what a
// crafted or damaged file holds ----

constexpr std::uint32_t Magic = 0x960408de;

std::string Word32(std::uint32_t v, bool big) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i) w[big ? 3 - i : i] = static_cast<char>(v >> (8 * i) & 0xFF);
    return w;
}

// A catalog's bytes: the header, the triples given (in the byte order given,
// then swapped) and the texts.
struct Triple {
    std::uint32_t set, number, offset;
};
std::string Craft(std::uint32_t size, std::uint32_t depth, const std::vector<Triple>& triples, std::string_view texts,
                  bool big = false, std::uint32_t magic = Magic) {
    std::string out = Word32(magic, big) + Word32(size, big) + Word32(depth, big);
    for (bool order : {big, !big})
        for (const Triple& t : triples) out += Word32(t.set, order) + Word32(t.number, order) + Word32(t.offset, order);
    return out.append(texts);
}

// A little-endian catalog as a big-endian writer would have made it: the
// header's words swapped and the table's two copies exchanged.
std::string OtherOrder(const std::string& bytes) {
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        return v;
    };
    const std::size_t copy = 12 * std::size_t{word(4)} * word(8);
    return Word32(word(0), true) + Word32(word(4), true) + Word32(word(8), true) + bytes.substr(12 + copy, copy) +
           bytes.substr(12, copy) + bytes.substr(12 + 2 * copy);
}

// The bytes gencat makes of `lines` (set 1 unless a line opens another).
std::string Gencat(const TempDir& d, const std::vector<std::string>& lines) {
    const std::string path = d.path + "/made.msg";
    MakeCatalog(path, lines);
    return scratch::ReadAll(path);
}

std::string Found(const linux_host::MessageCatalog& catalog, std::uint32_t set, std::uint32_t number) {
    std::string_view text;
    return linux_host::FindCatalogText(catalog, set, number, text) ? std::string(text) : "(none)";
}

TEST(MessageCatalog, BothByteOrdersGiveEveryText) {
    TempDir d;
    std::vector<std::string> lines;
    for (std::uint32_t n = 1; n <= 60; ++n) lines.push_back(std::to_string(n * 7) + " text " + std::to_string(n));
    lines.insert(lines.end(), {"999999999 the largest number", "2 ", "$set 3", "7 seven of set 3"});
    const std::string little = Gencat(d, lines);
    for (const bool big : {false, true}) {
        const std::string bytes = big ? OtherOrder(little) : little;
        linux_host::MessageCatalog catalog;
        ASSERT_TRUE(linux_host::ParseCatalog(bytes, catalog)) << big;
        EXPECT_EQ(catalog.bigEndian, big);
        for (std::uint32_t n = 1; n <= 60; ++n)
            EXPECT_EQ(Found(catalog, 1, n * 7), "text " + std::to_string(n)) << big << " " << n;
        EXPECT_EQ(Found(catalog, 1, 999999999), "the largest number");
        EXPECT_EQ(Found(catalog, 1, 2), "") << "an empty text is a text";
        EXPECT_EQ(Found(catalog, 1, 8), "(none)");
        EXPECT_EQ(Found(catalog, 1, 0), "(none)");
        EXPECT_EQ(Found(catalog, 3, 7), "seven of set 3");
        EXPECT_EQ(Found(catalog, 2, 7), "(none)");
        // Through the file, as SysGetMessage reads it.
        MessageScene scene;
        const std::string file = scene.d.path + "/order.msg";
        scratch::WriteAll(file, bytes);
        EXPECT_EQ(Fetch(14, file.c_str()).text, "text 2") << big;
        EXPECT_EQ(Fetch(7, file.c_str()).text, "text 1") << "set 1 only";
    }
}

// Every damaged or crafted file counts as no catalog: ParseCatalog refuses
// it, and SysGetMessage answers 318 for it, without reading past what it read.
TEST(MessageCatalog, CraftedAndDamagedBytesAreNoCatalog) {
    const std::string seven = Craft(1, 1, {{2, 7, 0}}, std::string("seven\0", 6));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"an empty file", ""},
        {"a header cut short", seven.substr(0, 11)},
        {"a header alone", seven.substr(0, 12)},
        {"the 76-byte file of a huge plane size",
         Word32(Magic, false) + Word32(0x10000000, false) + Word32(1, false) + std::string(64, '\0')},
        {"a huge plane depth",
         Word32(Magic, false) + Word32(1, false) + Word32(0x10000000, false) + std::string(64, '\0')},
        {"a size and depth whose product overflows", Craft(0xFFFFFFFF, 0xFFFFFFFF, {{2, 7, 0}}, "seven")},
        {"size and depth of 2^16 each", Craft(0x10000, 0x10000, {{2, 7, 0}}, "seven")},
        {"a plane size of 0", Craft(0, 1, {{2, 7, 0}}, std::string("seven\0", 6))},
        {"a plane depth of 0", Craft(1, 0, {{2, 7, 0}}, std::string("seven\0", 6))},
        {"a wrong magic word", Craft(1, 1, {{2, 7, 0}}, std::string("seven\0", 6), false, Magic + 1)},
        {"a table of two triples holding one", Craft(2, 1, {{2, 7, 0}}, "")},
        {"an offset beyond the texts", Craft(1, 1, {{2, 7, 6}}, std::string("seven\0", 6))},
        {"an offset far beyond the file", Craft(1, 1, {{2, 7, 0xFFFFFFF0}}, std::string("seven\0", 6))},
        {"a text without its NUL", Craft(1, 1, {{2, 7, 0}}, "seven")},
        {"a second text without its NUL", Craft(2, 1, {{2, 7, 0}, {2, 8, 6}}, std::string("seven\0eight", 11))},
        {"a used triple and no texts", Craft(1, 1, {{2, 7, 0}}, "")},
        {"a big-endian header on a little-endian table", Word32(Magic, true) + seven.substr(4)},
    };
    linux_host::MessageCatalog catalog;
    ASSERT_TRUE(linux_host::ParseCatalog(seven, catalog)) << "the control";
    EXPECT_EQ(Found(catalog, 1, 7), "seven");
    MessageScene scene;
    MakeCatalog(scene.lib + "/KVE001.MSG", {"318 no file %1"});
    Cwd cwd(scene.d.path);
    scratch::WriteAll("crafted.msg", seven);
    EXPECT_EQ(Fetch(7, "crafted.msg").text, "seven");
    for (const Case& c : cases) {
        EXPECT_FALSE(linux_host::ParseCatalog(c.bytes, catalog)) << c.what;
        EXPECT_EQ(catalog.entries, 0u) << c.what;
        scratch::WriteAll("crafted.msg", c.bytes);
        const Fetched f = Fetch(7, "crafted.msg");
        EXPECT_EQ(f.code, ERROR_MR_UN_ACC_MSGF) << c.what;
        EXPECT_EQ(f.text, "no file crafted.msg") << c.what;
    }
    // A crafted default file in the working folder is passed over for the
    // one beside the library.
    scratch::WriteAll(DEFAULT_MESSAGE_FILE, cases[3].bytes);
    EXPECT_EQ(Fetch(1, "none.msg").text, "no file none.msg");
}

TEST(MessageCatalog, NoProperPartOfACatalogIsOne) {
    TempDir d;
    const std::string little = Gencat(d, {"1 one", "2 two", "30 thirty", "$set 2", "4 four"});
    const std::string empty = Gencat(d, {});
    linux_host::MessageCatalog catalog;
    for (const std::string& bytes : {little, OtherOrder(little), empty, OtherOrder(empty)}) {
        ASSERT_TRUE(linux_host::ParseCatalog(bytes, catalog)) << bytes.size();
        // What a reader sees of a file that is being written: every part of it
        // is refused, except the empty catalog's table, which is whole.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(linux_host::ParseCatalog(bytes.substr(0, cut), catalog)) << bytes.size() << " cut at " << cut;
    }
    ASSERT_TRUE(linux_host::ParseCatalog(empty, catalog));
    EXPECT_EQ(Found(catalog, 1, 1), "(none)") << "the empty catalog holds no message";
    MessageScene scene;
    scratch::WriteAll(scene.d.path + "/empty.msg", empty);
    EXPECT_EQ(Fetch(1, (scene.d.path + "/empty.msg").c_str()).code, ERROR_MR_MID_NOT_FOUND);
}

TEST(DosGetMessage, AFileOverTheBoundIsNoCatalog) {
    MessageScene scene;
    Cwd cwd(scene.d.path);
    // A catalog padded with NULs after its texts: at the bound it is read, one
    // byte more and it is none.
    std::string bytes = Craft(1, 1, {{2, 1, 0}}, std::string("at the bound\0", 13));
    bytes.resize(linux_host::LargestMessageFile, '\0');
    scratch::WriteAll("bound.msg", bytes);
    EXPECT_EQ(Fetch(1, "bound.msg").text, "at the bound");
    scratch::WriteAll("bound.msg", bytes + '\0');
    EXPECT_EQ(Fetch(1, "bound.msg").code, ERROR_MR_UN_ACC_MSGF);

    // A file that grows while it is read past the bound is none, even when
    // what came first is a catalog; it is read no further than one byte past
    // the bound.
    scratch::WriteAll("grows.msg", "small");
    static std::string head;
    static std::size_t served;
    head = Craft(1, 1, {{2, 1, 0}}, std::string("the start\0", 10));
    served = 0;
    linux_host::Sys.read = [](int, void* buffer, std::size_t count) -> ssize_t {
        for (std::size_t i = 0; i < count; ++i, ++served)
            static_cast<char*>(buffer)[i] = served < head.size() ? head[served] : '\0';
        return static_cast<ssize_t>(count);
    };
    EXPECT_EQ(Fetch(1, "grows.msg").code, ERROR_MR_UN_ACC_MSGF);
    EXPECT_LE(served, 2 * (linux_host::LargestMessageFile + 1)) << "the default file's read included";
}

// Faults while a file is read: a failed open, status or read counts as a
// missing file; an interrupted call is made again; short reads add up; no
// descriptor is left open.
TEST(DosGetMessage, ReadFaultsAndShortReads) {
    MessageScene scene;
    MakeCatalog(scene.lib + "/KVE001.MSG", {"318 no file %1"});
    Cwd cwd(scene.d.path);
    MakeCatalog(scene.d.path + "/app.msg", {"1 " + std::string(300, 'x') + " the text"});
    const std::string text = std::string(300, 'x') + " the text";
    struct Case {
        const char* call;
        unsigned nth;
        int error;
        unsigned times;
        bool found;
    };
    const Case cases[] = {
        {"openat", 1, EINTR, 3, true}, {"openat", 1, EACCES, 1, false}, {"openat", 1, EMFILE, 1, false},
        {"fstat", 1, EIO, 1, false},   {"read", 1, EINTR, 5, true},     {"read", 1, EIO, 1, false},
        {"read", 2, EIO, 1, false},  // the read that would have seen the end
        {"read", 1, EISDIR, 1, false},
    };
    const std::vector<int> before = faults::Descriptors();
    for (const Case& c : cases) {
        Fetched f;
        {
            const faults::SystemCall fault(c.call, c.nth, c.error, c.times);
            f = Fetch(1, "app.msg");
            EXPECT_EQ(fault.Failed(), c.times) << c.call << " " << c.nth;
        }
        EXPECT_EQ(f.code, c.found ? NO_ERROR : ERROR_MR_UN_ACC_MSGF) << c.call << " " << c.nth << " " << c.error;
        EXPECT_EQ(f.text, c.found ? text : "no file app.msg") << c.call << " " << c.nth << " " << c.error;
        EXPECT_EQ(faults::Descriptors(), before) << c.call << " " << c.nth;
    }
    // Reads of a few bytes at a time, some interrupted, add up to the file.
    static unsigned reads;
    reads = 0;
    linux_host::Sys.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (++reads % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return linux_host::LinuxSystemCalls.read(fd, buffer, std::min<std::size_t>(count, 7));
    };
    EXPECT_EQ(Fetch(1, "app.msg").text, text);
    EXPECT_GT(reads, 60u);
    EXPECT_EQ(faults::Descriptors(), before);
}

// The file changes between its status and its read: what was read is used,
// checked as always.
TEST(DosGetMessage, AFileChangedWhileItIsReadIsTakenAsRead) {
    MessageScene scene;
    MakeCatalog(scene.lib + "/KVE001.MSG", {"318 no file %1"});
    Cwd cwd(scene.d.path);
    MakeCatalog(scene.d.path + "/long.msg", {"1 the longer catalog " + std::string(200, 'l'), "2 two"});
    MakeCatalog(scene.d.path + "/app.msg", {"1 short"});
    static std::string replacement;
    static bool changed;
    struct Change {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const std::string whole = scratch::ReadAll("app.msg");
    const Change changes[] = {
        {"cut short", whole.substr(0, whole.size() - 3), "no file app.msg"},
        {"emptied", "", "no file app.msg"},
        {"replaced by a longer catalog", scratch::ReadAll("long.msg"), "the longer catalog " + std::string(200, 'l')},
        {"replaced by a huge plane size", Word32(Magic, false) + Word32(0x10000000, false) + Word32(1, false),
         "no file app.msg"},
    };
    for (const Change& c : changes) {
        scratch::WriteAll("app.msg", whole);
        replacement = c.bytes;
        changed = false;
        fake::HostSwap swap;
        linux_host::Sys.fstat = [](int fd, struct stat* st) {
            const int r = linux_host::LinuxSystemCalls.fstat(fd, st);
            if (!changed) {
                changed = true;
                scratch::WriteAll("app.msg", replacement);  // the same file, rewritten in place
            }
            return r;
        };
        EXPECT_EQ(Fetch(1, "app.msg").text, c.text) << c.what;
        EXPECT_TRUE(changed);
    }
}

// Whatever a name leads to, no open can wait: a FIFO in every place a bare
// name is looked for is passed over without being opened, every open is made
// without blocking, and a FIFO swapped in for the file just before the open
// is refused as well.
TEST(DosGetMessage, NoCandidateCanBlockTheCall) {
    MessageScene scene;
    MakeCatalog(scene.lib + "/KVE001.MSG", {"318 no file %1"});
    const std::string here = scene.d.Dir("here"), nls = scene.d.Dir("nls");
    Cwd cwd(here);
    for (const std::string& fifo : {here + "/x.msg", nls + "/x.msg", scene.lib + "/x.msg"})
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << fifo;
    Env path("NLSPATH", nls + "/%N");
    // An open that could wait fails the test instead of waiting.
    static std::vector<std::string> opened;
    opened.clear();
    static const auto nonBlocking = [](int at, const char* name, int f, mode_t mode) {
        opened.emplace_back(name);
        if ((f & O_NONBLOCK) == 0) {
            ADD_FAILURE() << "an open that can block: " << name;
            errno = ENXIO;
            return -1;
        }
        return linux_host::LinuxSystemCalls.openat(at, name, f, mode);
    };
    linux_host::Sys.openat = [](int at, const char* name, int f, mode_t mode) {
        return nonBlocking(at, name, f, mode);
    };
    const std::vector<int> before = faults::Descriptors();
    Fetched f = Fetch(1, "x.msg");
    EXPECT_EQ(f.code, ERROR_MR_UN_ACC_MSGF);
    EXPECT_EQ(f.text, "no file x.msg");
    EXPECT_EQ(opened, std::vector<std::string>{scene.lib + "/KVE001.MSG"}) << "the default file alone, no FIFO";
    EXPECT_EQ(faults::Descriptors(), before);

    // A catalog swapped for a FIFO after it was found by name: the open finds
    // the FIFO, refuses it, and the search goes on to the library's folder.
    ASSERT_EQ(unlink((scene.lib + "/x.msg").c_str()), 0);
    MakeCatalog(scene.lib + "/x.msg", {"1 beside the library"});
    ASSERT_EQ(unlink((here + "/x.msg").c_str()), 0);
    MakeCatalog(here + "/x.msg", {"1 swapped away"});
    static std::string swapped;
    swapped = here + "/x.msg";
    linux_host::Sys.openat = [](int at, const char* name, int f, mode_t mode) {
        if (swapped == name || std::string("x.msg") == name) {
            unlink(swapped.c_str());
            mkfifo(swapped.c_str(), 0644);
            swapped.clear();
        }
        return nonBlocking(at, name, f, mode);
    };
    f = Fetch(1, "x.msg");
    EXPECT_TRUE(swapped.empty()) << "the swap was made";
    EXPECT_EQ(f.text, "beside the library");
    EXPECT_EQ(faults::Descriptors(), before);
}

#ifdef VORMELAK_BUILD_DIR
// The message file the build makes: a text for every code the host gives,
// and the message service's own two texts the same as the built-in ones.
TEST(DefaultMessageFile, HoldsEveryHostCode) {
    MessageScene scene;
    libraryFile = std::string(VORMELAK_BUILD_DIR) + "/libvormelak.so";
    Cwd cwd(scene.d.path);
    for (std::uint32_t code :
         {2, 3, 5, 6, 8, 15, 18, 19, 31, 32, 67, 87, 95, 111, 112, 121, 124, 125, 204, 206, 230, 254, 255, 282}) {
        const Fetched f = Fetch(code, DEFAULT_MESSAGE_FILE);
        EXPECT_EQ(f.code, NO_ERROR) << code;
        EXPECT_GT(f.text.size(), 10u) << code;
        EXPECT_EQ(f.text.find('\n'), std::string::npos) << code;
    }
    EXPECT_EQ(Fetch(317, DEFAULT_MESSAGE_FILE).text, linux_host::MissingNumberText);
    EXPECT_EQ(Fetch(318, DEFAULT_MESSAGE_FILE).text, linux_host::MissingFileText);
}
#endif

}  // namespace
