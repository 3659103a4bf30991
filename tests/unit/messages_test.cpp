// SysGetMessage and DosGetMessage: the arguments the entry passes on, and
// message catalogs made here with gencat: the search, the inserts, the cut at
// 500 bytes, and the texts for a missing number or file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "fake_rexx.h"
#include "host/linux/system/dos_messages.h"
#include "host/system_records.h"
#include "scratch.h"

extern "C" RexxFunctionHandler SYSGETMESSAGE;

namespace {

using scratch::Cwd;
using scratch::Env;
using scratch::TempDir;

// Makes the catalog `path` from gencat source lines (set 1).
void MakeCatalog(const std::string& path, const std::vector<std::string>& lines) {
    const std::string source = path + ".src";
    {
        std::ofstream out(source);
        out << "$set 1\n";
        for (const std::string& line : lines) out << line << "\n";
    }
    ASSERT_EQ(std::system(("rm -f '" + path + "' && gencat '" + path + "' '" + source + "'").c_str()), 0);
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
