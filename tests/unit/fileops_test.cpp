// SPDX-License-Identifier: MIT
// SysFileDelete, SysMkDir, SysRmDir and SysSearchPath over real temporary
// directories: the host's return codes and the path search.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/fake_rexx.h"
#include "support/scratch.h"

// Runs the handlers through fake::Call on files made in a fresh temporary directory and compares
// the text and code that come back. The file requests report their outcome as text under code 0,
// while code 40 marks a call refused for its arguments. Several tests then look at the directory
// itself, so a right answer with a wrong effect still fails. The search tests first set the list
// variable, and for drive names VORMELAK_DRIVES as well, through local Env objects that must exist
// before the call.
extern "C" RexxFunctionHandler SYSFILEDELETE, SYSMKDIR, SYSRMDIR, SYSSEARCHPATH, SYSFILETREE;

namespace {

using scratch::Cwd;
using scratch::Env;
using scratch::TempDir;

// Uses lstat so that a link counts by itself. With stat, a dangling link would look absent even
// before its deletion.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(FileRequests, ReturnCodes) {
    TempDir d;
    // "full" gets a file inside, so that removing it has to fail, while "dir" stays empty and can
    // be removed.
    const std::string file = d.File("file"), dir = d.Dir("dir"), full = d.Dir("full");
    d.File("full/inside");
    struct Case {
        RexxFunctionHandler* entry;
        std::string name;
        const char* code;
    };
    // The rows share one directory and run in order. "file" must still exist for the row with
    // "/below", and "dir" must survive the delete and mkdir rows before SYSRMDIR removes it. The
    // text is "2" when just the last part of the name is missing, "3" when the path to it fails or
    // the name is empty, and "5" when the entry itself stands in the way.
    const Case cases[] = {
        {SYSFILEDELETE, d.path + "/missing", "2"},
        {SYSFILEDELETE, d.path + "/nodir/file", "3"},
        {SYSFILEDELETE, file + "/below", "3"},
        {SYSFILEDELETE, dir, "5"},
        {SYSFILEDELETE, file, "0"},
        {SYSFILEDELETE, "", "3"},
        {SYSMKDIR, dir, "5"},
        {SYSMKDIR, d.path + "/nodir/new", "3"},
        {SYSMKDIR, d.path + "/new", "0"},
        {SYSMKDIR, "", "3"},
        {SYSRMDIR, full, "5"},
        {SYSRMDIR, d.path + "/gone", "2"},
        {SYSRMDIR, d.path + "/nodir/gone", "3"},
        {SYSRMDIR, dir, "0"},
        {SYSRMDIR, "", "3"},
    };
    for (const Case& c : cases) {
        const fake::CallResult r = fake::Call(c.entry, {c.name});
        // A failed request still has code 0, as the failure is told in the text.
        EXPECT_EQ(r.code, 0u) << c.name;
        EXPECT_EQ(r.text, c.code) << c.name;
    }
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(dir));
    EXPECT_TRUE(Exists(d.path + "/new"));
}

// A file with R (no write permission for its owner) is kept, even for root;
// only the entry's own R counts, so a link is removed as a link.
TEST(FileRequests, AFileWithRIsNotDeleted) {
    fake::Rexx().Reset();
    TempDir d;
    const std::string kept = d.File("kept");
    // On Linux, removing a file depends on the permissions of its directory, not on its own mode,
    // so the "5" below has to come from the handler's own check.
    chmod(kept.c_str(), 0444);
    const std::string link = d.path + "/link";
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    const std::string writable = d.File("writable");
    const std::string toWritable = d.path + "/to-writable";
    ASSERT_EQ(symlink(writable.c_str(), toWritable.c_str()), 0);
    const std::string dangling = d.path + "/dangling";
    ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
    EXPECT_EQ(fake::Call(SYSFILEDELETE, {kept}).text, "5");
    EXPECT_TRUE(Exists(kept));
    for (const std::string& name : {link, toWritable, dangling}) {
        EXPECT_EQ(fake::Call(SYSFILEDELETE, {name}).text, "0") << name;
        EXPECT_FALSE(Exists(name)) << name;
    }
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(writable));
    // R cleared by SysFileTree: then it goes.
    ASSERT_EQ(fake::Call(SYSFILETREE, {kept, "s", "F", fake::Omitted, "***-*"}).code, 0u);
    // The same call gave "5" above; between the two just the attribute has changed.
    EXPECT_EQ(fake::Call(SYSFILEDELETE, {kept}).text, "0");
    EXPECT_FALSE(Exists(kept));
}

TEST(FileRequests, AnOmittedNameIsTheEmptyNameAndWrongCountsAreInvalid) {
    for (RexxFunctionHandler* entry : {SYSFILEDELETE, SYSMKDIR, SYSRMDIR}) {
        EXPECT_EQ(fake::Call(entry, {fake::Omitted}).text, "3");
        EXPECT_EQ(fake::Call(entry, {}).code, 40u);
        EXPECT_EQ(fake::Call(entry, {"a", "b"}).code, 40u);
        // The length 9 keeps the NUL and ".bak" in the argument; built from the literal alone, the
        // string would end after "keep".
        EXPECT_EQ(fake::Call(entry, {std::string("keep\0.bak", 9)}).code, 40u);
    }
}

TEST(FileRequests, DriveFormNames) {
    TempDir d;
    // Maps D: to the temporary directory, so "D:\sub" is d.path + "/sub" on disk.
    const std::string setting = "C=/;D=" + d.path;
    Env drives("VORMELAK_DRIVES", setting);
    EXPECT_EQ(fake::Call(SYSMKDIR, {"D:\\sub"}).text, "0");
    EXPECT_TRUE(Exists(d.path + "/sub"));
    d.File("sub/f.txt");
    // A lower-case drive letter and mixed separators reach the same file.
    EXPECT_EQ(fake::Call(SYSFILEDELETE, {"d:/sub\\f.txt"}).text, "0");
    EXPECT_EQ(fake::Call(SYSRMDIR, {"D:\\sub"}).text, "0");
    EXPECT_FALSE(Exists(d.path + "/sub"));
    // Q is not in the setting, and the answer is the one for a missing path.
    EXPECT_EQ(fake::Call(SYSMKDIR, {"Q:\\sub"}).text, "3");
}

// An empty result means not found, which is still a call with code 0.
std::string Search(const std::string& variable, const std::string& name) {
    const fake::CallResult r = fake::Call(SYSSEARCHPATH, {variable, name});
    EXPECT_EQ(r.code, 0u);
    return r.text;
}

TEST(SearchPath, ListsOfEitherFormAndTheCurrentDirectoryFirst) {
    TempDir d;
    const std::string one = d.Dir("one"), two = d.Dir("two"), here = d.Dir("here");
    d.File("two/tool");
    d.Dir("one/sub");  // an entry of any kind counts
    d.File("two/sub");
    d.File("here/tool");
    {
        // The list has empty entries, a missing directory and a trailing slash. The slash must not
        // be doubled in the name found, and the empty entries must not end the search.
        Env path("VM_PATH", ":" + d.path + "/none::" + one + ":" + two + "/");
        EXPECT_EQ(Search("VM_PATH", "tool"), two + "/tool");
        EXPECT_EQ(Search("VM_PATH", "sub"), one + "/sub");
        EXPECT_EQ(Search("VM_PATH", "nothing"), "");
        // From here on "here" is the current directory, and its tool wins over the one in the
        // list.
        Cwd in(here);
        EXPECT_EQ(Search("VM_PATH", "tool"), here + "/tool");
    }
    {
        const std::string setting = "C=/;E=" + d.path;
        Env drives("VORMELAK_DRIVES", setting);
        // Here "two" stands before "one", so "sub" is now found in "two".
        Env path("VM_PATH", "E:\\none;;E:\\two;E:\\one");
        EXPECT_EQ(Search("VM_PATH", "tool"), "E:\\two\\tool");
        EXPECT_EQ(Search("VM_PATH", "sub"), "E:\\two\\sub");
    }
    EXPECT_EQ(Search("VM_NO_SUCH_VARIABLE", "tool"), "");
}

// Without a ';' the list splits at ':', but not at the colon of a drive at the
// start of an entry.
TEST(SearchPath, ADriveAtTheStartOfAnEntryKeepsItsColon) {
    TempDir d;
    d.Dir("APPS");
    d.Dir("APPS/ETC");
    d.File("APPS/ETC/hosts.cfg");
    d.File("top.cfg");
    const std::string real = d.Dir("real");
    d.File("real/hosts.cfg");
    Env drives("VORMELAK_DRIVES", "C=" + d.path + ";D=" + d.path + "/real");
    struct Case {
        std::string list;
        const char* file;
        std::string found;
    };
    // Names found through a drive come back with an upper-case letter and backslashes, however the
    // list wrote them. In "/nowhere:C::" the entry is "C:" and the next colon separates; hosts.cfg
    // is not directly in C:, so the search goes on to "real".
    const Case cases[] = {
        {"C:\\APPS\\ETC", "hosts.cfg", "C:\\APPS\\ETC\\hosts.cfg"},
        {"C:/APPS/ETC", "hosts.cfg", "C:\\APPS\\ETC\\hosts.cfg"},
        {"c:\\APPS\\ETC", "hosts.cfg", "C:\\APPS\\ETC\\hosts.cfg"},
        {"C:\\APPS\\ETC;", "hosts.cfg", "C:\\APPS\\ETC\\hosts.cfg"},
        {"D:\\X;C:\\APPS\\ETC", "hosts.cfg", "C:\\APPS\\ETC\\hosts.cfg"},
        {"/nowhere:" + real, "hosts.cfg", real + "/hosts.cfg"},
        {"/nowhere:C:\\APPS\\ETC:" + real, "hosts.cfg", "C:\\APPS\\ETC\\hosts.cfg"},
        {"C:", "top.cfg", "C:\\top.cfg"},
        {"/nowhere:C::" + real, "hosts.cfg", real + "/hosts.cfg"},
        {"/nowhere:D:", "hosts.cfg", "D:\\hosts.cfg"},
    };
    for (const Case& c : cases) {
        Env path("VM_PATH", c.list);
        EXPECT_EQ(Search("VM_PATH", c.file), c.found) << c.list;
    }
}

TEST(SearchPath, AFullNameThatWouldNotFitIsPassedOver) {
    TempDir d;
    std::string deep = d.path;
    // Adds 41 characters a step and stops at 260 or more, so at most 300 before "/tool" is added.
    while (deep.size() < 260) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    // The file does exist in the deep directory, so the result from "near" shows that the long
    // name was skipped and the search went on.
    std::ofstream(deep + "/tool") << "x";
    const std::string near = d.Dir("near");
    d.File("near/tool");
    Env path("VM_PATH", deep + ":" + near);
    EXPECT_EQ(Search("VM_PATH", "tool"), near + "/tool");
}

TEST(SearchPath, InvalidCalls) {
    // Wrong counts, empty or omitted arguments, and a NUL inside or at the end of either one.
    // Unlike in the file requests, an omitted argument is refused here.
    const std::vector<std::vector<fake::Arg>> invalid = {
        {},
        {"PATH"},
        {"PATH", "sh", "x"},
        {"", "sh"},
        {"PATH", ""},
        {fake::Omitted, "sh"},
        {"PATH", fake::Omitted},
        {"PATH", std::string("sh\0x", 4)},
        {std::string("PATH\0", 5), "sh"},
    };
    for (const auto& args : invalid) EXPECT_EQ(fake::Call(SYSSEARCHPATH, args).code, 40u);
}

}  // namespace
