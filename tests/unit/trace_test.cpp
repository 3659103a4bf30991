// SPDX-License-Identifier: MIT
// The trace: the reason each refused call gives, across the 31 functions; the
// lines of host failures with their codes and the system's reasons; the
// writer (standard error, or a file appended to, never truncated, never a
// link or a FIFO, made 0600); what a trace that cannot be written changes
// (nothing); and the module name SysLoadFuncs registers under.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/fake_rexx.h"
#include "frame/contract.h"
#include "frame/text.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/trace.h"
#include "host/linux/system/dos_module.h"
#include "host/linux/system/system.h"
#include "host/profile_records.h"
#include "support/scratch.h"
#include "support/time_guard.h"

namespace {

using fake::Arg;

// The lines handed to the trace, as "TEXT" or "TEXT #CODE".
std::vector<std::string>& Handed() {
    // The trace replacement below is a lambda that captures nothing, so the list has to be
    // reachable without an object; a function-local static gives both sides the same one.
    static std::vector<std::string> lines;
    return lines;
}

// The trace's entry replaced by one that keeps what it is handed.
struct CapturedTrace {
    // As a member it is constructed before the constructor's body runs, so the swap is in place by
    // the time Host.DosTrace is overwritten.
    fake::HostSwap swap;
    CapturedTrace() {
        // The list outlives each test, so lines left by an earlier one must go before anything is
        // compared.
        Handed().clear();
        Host.DosTrace = [](const char* text, APIRET code) {
            // A line without a code stays bare, while one with a code gets it appended: text
            // "SysFileDelete: C:\x.txt" with code 5 is kept as "SysFileDelete: C:\x.txt #5". A
            // test can thus compare text and code as one string.
            Handed().push_back(code == NO_ERROR ? std::string(text) : std::string(text) + " #" + std::to_string(code));
        };
    }
};

// One refused call and the exact line it must hand over. The line has no " #CODE" part, so a
// refusal that passed a code to the trace would not match.
struct Refusal {
    RexxFunctionHandler* entry;
    std::vector<Arg> args;
    std::string line;
};

std::string Text(std::size_t count, char c) { return std::string(count, c); }

// A shown text of more than 255 bytes `c`: its first 255, then "...".
std::string Cut(char c) { return "\"" + Text(255, c) + "\"..."; }

// Built during the program's start-up. The table that joins it to its lines is a local static,
// filled when a running test first asks for it, so this text is ready by then.
const std::string NotADrive = " is not a drive letter A to Z, with or without its colon";

const std::vector<Refusal>& Refusals() {
    // An omitted argument is not an empty one: the lines tell "is omitted" from "is empty". Texts
    // with a NUL are built with an explicit length, as a plain literal would end at the NUL.
    // Expected lines show the escaped form: a quote gets a backslash, and control bytes become two
    // hex digits, so a tab reads \x09 and a NUL \x00. A new function needs at least one row here,
    // or TheTableHoldsEveryFunction fails.
    static const std::vector<Refusal> rows = {
        {SYSCLS, {"x"}, "SysCls: 1 argument given, it takes none"},
        {SYSCURPOS, {"1"}, "SysCurPos: 1 argument given, it takes 0 or 2"},
        {SYSCURPOS, {"a", "1"}, "SysCurPos: argument 1 \"a\" is not a whole number"},
        {SYSCURPOS, {"1", "-1"}, "SysCurPos: argument 2 \"-1\" is negative"},
        {SYSCURPOS, {"1", ""}, "SysCurPos: argument 2 is empty"},
        {SYSCURPOS, {fake::Omitted, "1"}, "SysCurPos: argument 1 is omitted"},
        {SYSCURSTATE, {}, "SysCurState: 0 arguments given, it takes 1"},
        {SYSCURSTATE, {"BLINK"}, "SysCurState: argument 1 \"BLINK\" is not ON or OFF"},
        {SYSCURSTATE, {fake::Omitted}, "SysCurState: argument 1 is omitted"},
        {SYSCURSTATE, {"a\"b\tc\x7f"}, "SysCurState: argument 1 \"a\\\"b\\x09c\\x7f\" is not ON or OFF"},
        {SYSDRIVEINFO, {"CD"}, "SysDriveInfo: argument 1 \"CD\"" + NotADrive},
        {SYSDRIVEINFO, {"1:"}, "SysDriveInfo: argument 1 \"1:\"" + NotADrive},
        {SYSDRIVEINFO, {""}, "SysDriveInfo: argument 1 is empty"},
        {SYSDRIVEMAP, {"C:", "ALL"}, "SysDriveMap: argument 2 \"ALL\" is not FREE, USED, DETACHED, REMOTE or LOCAL"},
        {SYSDRIVEMAP, {"C:", "USED", "x"}, "SysDriveMap: 3 arguments given, it takes 0 to 2"},
        {SYSDRIVEMAP, {"C::"}, "SysDriveMap: argument 1 \"C::\"" + NotADrive},
        {SYSDROPFUNCS, {"x"}, "SysDropFuncs: 1 argument given, it takes none"},
        {SYSFILEDELETE, {}, "SysFileDelete: 0 arguments given, it takes 1"},
        {SYSFILEDELETE, {std::string("a\0b", 3)}, "SysFileDelete: argument 1 \"a\\x00b\" holds a NUL character"},
        {SYSFILESEARCH, {"t", "f"}, "SysFileSearch: 2 arguments given, it takes 3 or 4"},
        {SYSFILESEARCH, {"", "f", "s"}, "SysFileSearch: argument 1 is empty"},
        {SYSFILESEARCH, {"t", "f", fake::Omitted}, "SysFileSearch: argument 3 is omitted"},
        {SYSFILESEARCH,
         {"t", "f", Text(600, 's')},
         "SysFileSearch: argument 3 " + Cut('s') + " is too long for a stem name"},
        {SYSFILETREE, {"*"}, "SysFileTree: 1 argument given, it takes 2 to 5"},
        {SYSFILETREE, {"*", "s", ""}, "SysFileTree: argument 3 is empty"},
        {SYSFILETREE, {Text(256, 'x'), "s"}, "SysFileTree: argument 1 " + Cut('x') + " is longer than 255 characters"},
        {SYSFILETREE, {"*", std::string("s\0t", 3)}, "SysFileTree: argument 2 \"s\\x00t\" holds a NUL character"},
        {SYSGETEA, {"f", "n"}, "SysGetEA: 2 arguments given, it takes 3"},
        {SYSGETEA, {"f", Text(256, 'n'), "v"}, "SysGetEA: argument 2 " + Cut('n') + " is longer than 255 characters"},
        {SYSGETEA, {"f", "n", Text(600, 'v')}, "SysGetEA: argument 3 " + Cut('v') + " is too long for a variable name"},
        {SYSGETKEY, {"LOUD"}, "SysGetKey: argument 1 \"LOUD\" is not ECHO or NOECHO"},
        {SYSGETKEY, {"ECHO", "x"}, "SysGetKey: 2 arguments given, it takes 0 or 1"},
        {SYSGETMESSAGE, {}, "SysGetMessage: 0 arguments given, it takes 1 to 11"},
        {SYSGETMESSAGE, {"x"}, "SysGetMessage: argument 1 \"x\" is not a whole number"},
        {SYSGETMESSAGE, {"1", "f", "a", fake::Omitted}, "SysGetMessage: argument 4 is omitted"},
        {SYSINI, {"USER"}, "SysIni: 1 argument given, it takes 2 to 4"},
        {SYSINI, {"USER", ""}, "SysIni: argument 2 is empty"},
        {SYSINI, {"USER", "ALL:"}, "SysIni: the list of applications (ALL:) takes 3 arguments"},
        {SYSINI, {"USER", "App", "ALL:"}, "SysIni: the list of keys (ALL:) takes 4 arguments"},
        {SYSINI, {"USER", "ALL:", ""}, "SysIni: argument 3 is empty"},
        {SYSINI, {"USER", std::string("A\0p", 3), "k"}, "SysIni: argument 2 \"A\\x00p\" holds a NUL character"},
        {SYSLOADFUNCS, {"x"}, "SysLoadFuncs: 1 argument given, it takes none"},
        {SYSMKDIR, {"a", "b"}, "SysMkDir: 2 arguments given, it takes 1"},
        {SYSVESKVER, {"x"}, "SysVeskVer: 1 argument given, it takes none"},
        {SYSRMDIR, {std::string("d\0", 2)}, "SysRmDir: argument 1 \"d\\x00\" holds a NUL character"},
        {SYSSEARCHPATH, {"PATH"}, "SysSearchPath: 1 argument given, it takes 2"},
        {SYSSEARCHPATH, {"PATH", ""}, "SysSearchPath: argument 2 is empty"},
        {SYSSLEEP, {"0.5"}, "SysSleep: argument 1 \"0.5\" is not a whole number"},
        {SYSSLEEP, {"-1"}, "SysSleep: argument 1 \"-1\" is negative"},
        {SYSSLEEP, {fake::Omitted}, "SysSleep: argument 1 is omitted"},
        {SYSTEMPFILENAME, {"a?", "xy"}, "SysTempFileName: argument 2 \"xy\" is not one character"},
        {SYSTEMPFILENAME,
         {Text(513, 't')},
         "SysTempFileName: argument 1 " + Cut('t') + " is longer than 512 characters"},
        {SYSTEXTSCREENREAD, {"1"}, "SysTextScreenRead: 1 argument given, it takes 2 or 3"},
        {SYSTEXTSCREENREAD, {"1", "2", "x"}, "SysTextScreenRead: argument 3 \"x\" is not a whole number"},
        {SYSTEXTSCREENSIZE, {"x"}, "SysTextScreenSize: 1 argument given, it takes none"},
        {SYSPUTEA, {"f", "n"}, "SysPutEA: 2 arguments given, it takes 3"},
        {SYSPUTEA, {"f", "", "v"}, "SysPutEA: argument 2 is empty"},
        // The value is never shown.
        {SYSPUTEA, {"f", "n", Text(70000, 'v')}, "SysPutEA: argument 3 is too long for the attribute buffer"},
        {SYSWAITNAMEDPIPE, {"\\PIPE\\x", "-2"}, "SysWaitNamedPipe: argument 2 \"-2\" is less than -1"},
        {SYSWAITNAMEDPIPE, {"\\PIPE\\x", fake::Omitted}, "SysWaitNamedPipe: argument 2 is omitted"},
        {SYSSETICON, {"f"}, "SysSetIcon: 1 argument given, it takes 2"},
        {SYSSETICON, {"f", ""}, "SysSetIcon: argument 2 is empty"},
        {SYSREGISTEROBJECTCLASS,
         {"C", std::string("m\0x", 3)},
         "SysRegisterObjectClass: argument 2 \"m\\x00x\" holds a NUL character"},
        {SYSDEREGISTEROBJECTCLASS, {""}, "SysDeregisterObjectClass: argument 1 is empty"},
        {SYSCREATEOBJECT, {"C", "T"}, "SysCreateObject: 2 arguments given, it takes 3 to 5"},
        {SYSCREATEOBJECT, {"C", "T", "L", "", "X"}, "SysCreateObject: argument 5 \"X\" does not begin with F, R or U"},
        {SYSCREATEOBJECT, {"C", "T", "L", "", ""}, "SysCreateObject: argument 5 is empty"},
        {SYSQUERYCLASSLIST, {}, "SysQueryClassList: 0 arguments given, it takes 1"},
        {SYSQUERYCLASSLIST,
         {Text(600, 'q')},
         "SysQueryClassList: argument 1 " + Cut('q') + " is too long for a stem name"},
        {SYSDESTROYOBJECT, {"a", "b"}, "SysDestroyObject: 2 arguments given, it takes 1"},
        {SYSSETOBJECTDATA, {"", "x"}, "SysSetObjectData: argument 1 is empty"},
    };
    return rows;
}

TEST(Refusals, EachGivesItsOneLine) {
    CapturedTrace trace;
    for (const Refusal& r : Refusals()) {
        // Emptied for each row, so that the comparison below sees this call's lines alone.
        Handed().clear();
        const fake::CallResult call = fake::Call(r.entry, r.args);
        EXPECT_EQ(call.code, INVALID_ROUTINE) << r.line;
        // Comparing with a list of one checks the count too: a second line, or none, fails as much
        // as a wrong text.
        EXPECT_EQ(Handed(), std::vector<std::string>{r.line});
    }
}

TEST(Refusals, TheTableHoldsEveryFunction) {
    // A set, because many functions have several rows; each entry then counts once, and the count
    // of 1 below simply means "has a row".
    std::set<RexxFunctionHandler*> covered;
    for (const Refusal& r : Refusals()) covered.insert(r.entry);
    // Goes from the function table to the rows, so a function added there without a refusal row is
    // reported by its registered name.
    for (const FunctionEntry& f : FunctionTable) EXPECT_EQ(covered.count(f.entry), 1u) << f.registeredName;
}

// Every function refuses a call of twelve arguments (more than any takes),
// with one line that names it.
TEST(Refusals, TooManyArgumentsEverywhere) {
    CapturedTrace trace;
    // The texts are valid whole numbers, but the expected line speaks of the count alone: the
    // number of arguments is judged before their content.
    const std::vector<Arg> twelve(12, Arg("1"));
    for (const FunctionEntry& f : FunctionTable) {
        Handed().clear();
        EXPECT_EQ(fake::Call(f.entry, twelve).code, INVALID_ROUTINE) << f.registeredName;
        // Must stop the test on failure, since the next line reads element 0.
        ASSERT_EQ(Handed().size(), 1u) << f.registeredName;
        const std::string& line = Handed()[0];
        // The function's name is what stands before the first colon: "SysCls: 12 arguments given,
        // ..." gives "SysCls".
        const std::string name = line.substr(0, line.find(':'));
        // Compared without regard to case, so the spelling in the trace may differ in case from
        // the registered name.
        EXPECT_EQ(CompareNoCase(name.c_str(), f.registeredName), 0) << line;
        // Only the common start is looked for; what follows it, such as "none", "0 or 2" or "3 to
        // 5", differs by function.
        EXPECT_NE(line.find(": 12 arguments given, it takes "), std::string::npos) << line;
    }
}

// A stem name the interpreter refuses ends the call with a line naming it.
TEST(Refusals, ARefusedStemName) {
    CapturedTrace trace;
    scratch::TempDir dir;
    // Gives the search a file to find, so the call has a result to hand to the stem.
    dir.File("one");
    fake::Rexx().Reset();
    // The fake interpreter's state is shared by the tests, hence the reset before this setting and
    // the one after the checks.
    fake::Rexx().RefuseFrom(1);
    // The stem "a b" passes the function's own checks (not empty, no NUL, not too long), so the
    // refusal can only come from the interpreter, and the line says so.
    EXPECT_EQ(fake::Call(SYSFILETREE, {dir.path + "/*", "a b"}).code, INVALID_ROUTINE);
    EXPECT_EQ(Handed(),
              std::vector<std::string>{"SysFileTree: argument 2 \"a b\" is a variable name the interpreter refused"});
    fake::Rexx().Reset();
}

// What a failure a function reports hands the trace: the function, the name
// and the code; no line for success.
TEST(Failures, TheNameAndTheCode) {
    CapturedTrace trace;
    // The three host calls are replaced, so no real file, folder or pipe is touched and the codes
    // are known: 5 for access denied, 0 for success, 121 for the timeout.
    Host.DosDelete = [](const char*) -> APIRET { return ERROR_ACCESS_DENIED; };
    Host.DosCreateDir = [](const char*, void*) -> APIRET { return NO_ERROR; };
    Host.DosWaitNPipe = [](const char*, std::uint32_t) -> APIRET { return ERROR_SEM_TIMEOUT; };
    EXPECT_EQ(fake::Call(SYSFILEDELETE, {"C:\\x.txt"}).text, "5");
    EXPECT_EQ(fake::Call(SYSMKDIR, {"d"}).text, "0");
    // The pipe's name ends in a line feed, which the trace must show as \x0a; written raw it would
    // split one failure over two lines.
    EXPECT_EQ(fake::Call(SYSWAITNAMEDPIPE, {"\\PIPE\\p\n", "1"}).text, "121");
    // Two lines for three calls: the successful SysMkDir between them must have left none.
    EXPECT_EQ(Handed(),
              (std::vector<std::string>{"SysFileDelete: C:\\x.txt #5", "SysWaitNamedPipe: \\PIPE\\p\\x0a #121"}));
}

// The line the host writes, read from a trace file.
struct FileTrace {
    // Members are initialised in the order they are declared: the path needs the folder, and the
    // variable needs the path. Reordering them would read strings not yet built.
    scratch::TempDir dir{"trace"};
    std::string path = dir.path + "/trace.log";
    scratch::Env variable{"VORMELAK_TRACE", path};
    std::string Read() const { return scratch::ReadAll(path); }
};

TEST(Failures, TheSystemsReasonFollowsTheCode) {
    FileTrace trace;
    // The folder "none" is never made, so this path fails for its folder and not for the file
    // itself.
    const std::string missing = trace.dir.path + "/none/x.txt";
    // The folder exists and only the file is missing, which gives 2; in the next call the parent
    // is missing, which gives 3. Both come from the same errno value, ENOENT.
    EXPECT_EQ(fake::Call(SYSFILEDELETE, {trace.dir.path + "/nothing"}).text, "2");
    EXPECT_EQ(fake::Call(SYSMKDIR, {trace.dir.path + "/none/sub"}).text, "3");
    EXPECT_EQ(fake::Call(SYSFILESEARCH, {"t", missing, "s"}).text, "3");
    const std::string empty = trace.dir.path + "/empty";
    scratch::WriteAll(empty, "");
    // Returns the same "3" as the missing path above, so only the trace tells the two apart: this
    // line says the file is empty and carries neither code nor system reason.
    EXPECT_EQ(fake::Call(SYSFILESEARCH, {"t", empty, "s"}).text, "3");
    EXPECT_EQ(fake::Call(SYSRMDIR, {trace.dir.path}).text, "5");  // not empty: it holds the trace
    // The whole file is compared, so the order of the calls counts as well. After the code come
    // the library's words for it, then in parentheses the system's words for the errno value;
    // codes 2 and 3 here share "No such file or directory".
    EXPECT_EQ(trace.Read(),
              "SysFileDelete: " + trace.dir.path + "/nothing: 2, file not found (No such file or directory)\n" +
                  "SysMkDir: " + trace.dir.path + "/none/sub: 3, path not found (No such file or directory)\n" +
                  "SysFileSearch: " + missing + ": 3, path not found (No such file or directory)\n" +
                  "SysFileSearch: " + empty + ": the file is empty\n" + "SysRmDir: " + trace.dir.path +
                  ": 5, access denied (Directory not empty)\n");
}

// A reason is given only for the code it made, and only once: a code no errno
// value made carries none.
TEST(Failures, AReasonOnlyForItsOwnCode) {
    FileTrace trace;
    // Called for its side effect: it leaves a reason for the next trace line, and the code it
    // returns is dropped.
    linux_host::CodeFromErrno(ENOENT);
    // This code is not the one just made from ENOENT, so the line goes without a reason.
    linux_host::DosTrace("one", ERROR_PATH_NOT_FOUND);
    linux_host::CodeFromErrno(EACCES);
    // Here the code matches the one made from EACCES, so the reason is added and used up; the same
    // code on the next line therefore stands bare.
    linux_host::DosTrace("two", ERROR_ACCESS_DENIED);
    linux_host::DosTrace("three", ERROR_ACCESS_DENIED);
    linux_host::DosTrace("four", ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(trace.Read(),
              "one: 3, path not found\ntwo: 5, access denied (Permission denied)\n"
              "three: 5, access denied\nfour: 317, message not found\n");
}

TEST(Failures, SysIniSaysWhatFailedWithoutTheValue) {
    CapturedTrace trace;
    // The replacements let the call get as far as the write and fail only there, so the line has
    // to name the write and not the opening of the profile.
    Host.WinInitialize = [](std::uint32_t) -> HAB { return 1; };
    Host.WinTerminate = [](HAB) { return true; };
    Host.PrfQueryProfile = [](HAB, PRFPROFILE*) { return false; };
    Host.PrfOpenProfile = [](HAB, const char*) -> HINI { return 7; };
    Host.PrfCloseProfile = [](HINI) { return true; };
    Host.PrfWriteProfileData = [](HINI, const char*, const char*, const void*, std::uint32_t) { return false; };
    EXPECT_EQ(fake::Call(SYSINI, {"my.ini", "App", "Key", "secret value"}).text, "ERROR:");
    // An exact match, which also proves that "secret value" does not appear in the trace; the
    // application and the key are left out too.
    EXPECT_EQ(Handed(), std::vector<std::string>{"SysIni: my.ini: ERROR: the write or deletion was refused"});
}

// The writer.

TEST(Writer, UnsetWritesNothingAndCallsNothing) {
    fake::HostSwap swap;
    scratch::Env variable("VORMELAK_TRACE", nullptr);
    // Static so that the lambdas below can count without capturing; set to zero separately because
    // a static keeps its value if the test is repeated in one process.
    static int calls;
    calls = 0;
    // Counts the call and then fails it: the comma expression yields -1. The next two do the same,
    // so an attempt to write, open or examine a file would show in the count.
    linux_host::Sys.write = [](int, const void*, std::size_t) -> ssize_t { return ++calls, -1; };
    linux_host::Sys.openat = [](int, const char*, int, mode_t) { return ++calls, -1; };
    linux_host::Sys.fstatat = [](int, const char*, struct stat*, int) { return ++calls, -1; };
    // The refusal itself must not depend on the trace: the call still returns INVALID_ROUTINE with
    // nothing to write to.
    EXPECT_EQ(fake::Call(SYSSLEEP, {"x"}).code, INVALID_ROUTINE);
    linux_host::DosTrace("line", ERROR_FILE_NOT_FOUND);
    scratch::Env empty("VORMELAK_TRACE", "");
    linux_host::DosTrace("line", NO_ERROR);
    EXPECT_EQ(calls, 0);
}

TEST(Writer, StandardError) {
    for (const char* target : {"1", "stderr"}) {
        // Made anew for each target, so the second pass starts from a fresh swap and not from the
        // first pass's replaced write.
        fake::HostSwap swap;
        scratch::Env variable("VORMELAK_TRACE", target);
        static std::string written;
        written.clear();
        linux_host::Sys.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
            // Another descriptor than standard error gets a failure, and its bytes are not kept,
            // so a line sent elsewhere would be missing from the comparison.
            if (fd != 2) return -1;
            // Appends, so the text is complete even if a line should arrive in several writes.
            written.append(static_cast<const char*>(bytes), count);
            return static_cast<ssize_t>(count);
        };
        EXPECT_EQ(fake::Call(SYSSLEEP, {"0.5"}).code, INVALID_ROUTINE);
        EXPECT_EQ(written, "SysSleep: argument 1 \"0.5\" is not a whole number\n") << target;
    }
}

TEST(Writer, AppendsAndNeverTruncates) {
    FileTrace trace;
    scratch::WriteAll(trace.path, "kept\n");
    // Set explicitly, so that the mode does not depend on the umask, and chosen to differ from the
    // 0600 a new trace file gets; otherwise the check at the end could not tell "kept" from "set
    // again".
    ASSERT_EQ(chmod(trace.path.c_str(), 0644), 0);
    // Two separate calls: the second line must follow the first, as the first follows the text
    // already there.
    fake::Call(SYSSLEEP, {"a"});
    fake::Call(SYSSLEEP, {"b"});
    EXPECT_EQ(trace.Read(),
              "kept\nSysSleep: argument 1 \"a\" is not a whole number\n"
              "SysSleep: argument 1 \"b\" is not a whole number\n");
    struct stat status;
    ASSERT_EQ(stat(trace.path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "an existing file keeps its mode";
}

TEST(Writer, ANewFileIsTheOwnersAlone) {
    FileTrace trace;
    // With the mask cleared, the mode found is exactly the one the writer asked for. Under a mask
    // of 077 even a request for 0666 would end as 0600 and the test would prove nothing.
    const mode_t mask = umask(0);
    fake::Call(SYSCLS, {"x"});
    // The mask belongs to the whole process, so it is put back before the first ASSERT, which may
    // leave the test early.
    umask(mask);
    struct stat status;
    // lstat looks at the name itself, so a link in the file's place would not pass for a regular
    // file.
    ASSERT_EQ(lstat(trace.path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(trace.Read(), "SysCls: 1 argument given, it takes none\n");
}

// A trace that cannot be written changes no result: a link (never followed),
// a FIFO (never opened, so nothing waits for a reader), a folder, a file in a
// folder that does not exist, a file that may not be written.
TEST(Writer, WhatCannotBeWrittenChangesNothing) {
    scratch::TempDir dir("trace");
    // Holds "x", which the check after the loop expects to find unchanged.
    const std::string target = dir.File("target");
    const std::string link = dir.path + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = dir.path + "/dangling";
    // Its target does not exist: an open that follows links and may create files would make
    // "made-through-link", whose absence is checked at the end.
    ASSERT_EQ(symlink((dir.path + "/made-through-link").c_str(), dangling.c_str()), 0);
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string readOnly = dir.File("read-only");
    ASSERT_EQ(chmod(readOnly.c_str(), 0400), 0);
    std::vector<std::string> targets = {link, dangling, fifo, dir.path, dir.path + "/none/trace.log"};
    if (geteuid() != 0) targets.push_back(readOnly);  // root writes it all the same
    for (const std::string& where : targets) {
        scratch::Env variable("VORMELAK_TRACE", where);
        // Run under a time guard first, since opening a FIFO for writing blocks until a reader
        // comes; a wait then fails the test instead of hanging it. Only after that is the same
        // call made directly to look at its result.
        EXPECT_TRUE(scratch::FinishesWithin(120, [] { fake::Call(SYSFILEDELETE, {"/nonexistent/x"}); })) << where;
        // "3" is path not found, as /nonexistent is no folder: the function's own code, not one
        // from the failed trace.
        EXPECT_EQ(fake::Call(SYSFILEDELETE, {"/nonexistent/x"}).text, "3") << where;
        EXPECT_EQ(fake::Call(SYSSLEEP, {"x"}).code, INVALID_ROUTINE) << where;
        // A success has to stay a success as well, not only failures and refusals.
        EXPECT_EQ(fake::Call(SYSMKDIR, {dir.path + "/made"}).text, "0") << where;
        // The next target makes the same folder again, which would fail if this one were still
        // there.
        ASSERT_EQ(rmdir((dir.path + "/made").c_str()), 0);
    }
    EXPECT_EQ(scratch::ReadAll(target), "x");
    if (geteuid() != 0) {
        EXPECT_EQ(scratch::ReadAll(readOnly), "x");
    }
    struct stat status;
    // lstat failing means that nothing was made through the dangling link.
    EXPECT_NE(lstat((dir.path + "/made-through-link").c_str(), &status), 0);
}

TEST(Writer, KeepsErrnoAsItWas) {
    FileTrace trace;
    // Set after the trace folder is prepared, as that work may change errno itself. EXDEV is not a
    // value that opening or writing this file would leave, so a changed errno shows.
    errno = EXDEV;
    // The trace file does not exist yet, so this call does the full work of creating and writing
    // it before errno is looked at.
    linux_host::DosTrace("line", NO_ERROR);
    EXPECT_EQ(errno, EXDEV);
}

TEST(Writer, AnIgnoredConfigurationLine) {
    FileTrace trace;
    // The line feed in the path must come out as \x0a, so that one ignored line of the
    // configuration stays one line of the trace.
    linux_host::TraceIgnoredLine("/home/ann/.config/vormelak/al\niases", 3, "not of a known form");
    EXPECT_EQ(trace.Read(), "/home/ann/.config/vormelak/al\\x0aiases: line 3 ignored: not of a known form\n");
}

// The module name.

TEST(ModuleName, OfAFileName) {
    // The folders, a leading "lib" and a final ".so" are removed and the case is kept:
    // "libOLDPACK.so" gives "OLDPACK". Whatever lacks either part gives no name, as does "lib.so",
    // where nothing is left between them; "libvormelak.so.1" does not end in ".so".
    const struct {
        const char* file;
        const char* module;
    } cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libvormelak.so", "vormelak"},
        {"/tmp/t/liboldpack.so", "oldpack"},
        {"libOLDPACK.so", "OLDPACK"},
        {"/x/lib.so", ""},
        {"/x/libvormelak.so.1", ""},
        {"/x/vormelak", ""},
        {"/build/tests/unit_tests", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(linux_host::ModuleNameOfFile(c.file), c.module) << c.file;
}

// What the replaced dladdr reports as the library's file; at namespace scope because that lambda
// captures nothing. Null makes the lookup fail.
const char* loadedAs = nullptr;

TEST(ModuleName, SysLoadFuncsRegistersUnderTheNameItWasLoadedUnder) {
    fake::HostSwap swap;
    fake::Rexx().Reset();
    linux_host::Sys.dladdr = [](const void*, Dl_info* info) {
        info->dli_fname = loadedAs;
        // Follows dladdr's convention: nonzero for success, 0 for failure.
        return loadedAs != nullptr ? 1 : 0;
    };
    // The cast gives the three elements one type; a bare nullptr has a type of its own, and the
    // list's type could not be deduced.
    for (const char* file : {"/opt/old/liboldpack.so", "/opt/x/notalibrary", static_cast<const char*>(nullptr)}) {
        loadedAs = file;
        // Drops the registrations of the previous pass, which would otherwise add to the 31
        // counted below.
        fake::Rexx().Reset();
        EXPECT_EQ(fake::Call(SYSLOADFUNCS, {}).code, VALID_ROUTINE);
        // Stops the test if the count is wrong, because the loop below indexes 31 records.
        ASSERT_EQ(fake::Rexx().registered.size(), 31u);
        // Only the first file has the form of a library name. For "notalibrary" and for the failed
        // lookup the module falls back to "VORMELAK".
        const std::string module = file != nullptr && std::strstr(file, "oldpack") ? "oldpack" : "VORMELAK";
        for (std::size_t i = 0; i < 31; ++i) {
            const std::string name = FunctionTable[i].registeredName;
            // A record is function, module and entry point joined by bars, in the order of the
            // function table; a function is registered under the very name of its entry point,
            // with only the module changing.
            EXPECT_EQ(fake::Rexx().registered[i], name + "|" + module + "|" + name);
        }
    }
    fake::Rexx().Reset();
}

TEST(ModuleName, ANameTooLongForTheBuffer) {
    fake::HostSwap swap;
    linux_host::Sys.dladdr = [](const void*, Dl_info* info) {
        info->dli_fname = "/x/libabcdefgh.so";
        return 1;
    };
    // "abcdefgh" has 8 characters and needs a ninth byte for its NUL, so 8 bytes are one too few
    // and must give the overflow code, while 9 are just enough.
    char buffer[8];
    EXPECT_EQ(linux_host::DosQueryModuleName(buffer, sizeof buffer), ERROR_BUFFER_OVERFLOW);
    char enough[9];
    EXPECT_EQ(linux_host::DosQueryModuleName(enough, sizeof enough), NO_ERROR);
    EXPECT_STREQ(enough, "abcdefgh");
}

}  // namespace
