// SPDX-License-Identifier: MIT
// SysTempFileName: the seed from the clock, the probe order, and the
// argument rules, with the clock and the probe swapped; then the probe on
// real folders.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/file_records.h"
#include "host/linux/system/dos_memory.h"
#include "host/request_records.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSTEMPFILENAME;

namespace {

// The probe: names that exist, the code for a name that does not, and what
// was asked, in order. A name is looked up by itself (the standard level of
// the name), never by a directory search, whose pattern would read '*' and
// '?' as wildcards.
std::set<std::string> taken;
APIRET missingCode = ERROR_FILE_NOT_FOUND;
std::vector<std::string> probes;
int searches = 0;
bool hardErrorsOffDuringProbe = true;
DATETIME clock = {1, 0, 0, 0, 20, 12, 2026, 0, 0};  // 01:00:00.00

APIRET FakeQueryPathInfo(const char* name, std::uint32_t level, void* buffer, std::uint32_t size) {
    EXPECT_EQ(level, FIL_STANDARD);
    EXPECT_GE(size, sizeof(FILESTATUS3));
    EXPECT_NE(buffer, nullptr);
    hardErrorsOffDuringProbe = hardErrorsOffDuringProbe && linux_host::HardErrorsDisabled();
    probes.push_back(name);
    return taken.count(name) == 0 ? missingCode : NO_ERROR;
}
APIRET FakeFindFirst(const char*, HDIR*, std::uint32_t, void*, std::uint32_t, std::uint32_t*, std::uint32_t) {
    ++searches;
    return ERROR_NO_MORE_FILES;
}
APIRET FakeClock(DATETIME* now) {
    *now = clock;
    return NO_ERROR;
}

struct Probe {
    fake::HostSwap swap;
    Probe() {
        taken.clear();
        probes.clear();
        searches = 0;
        missingCode = ERROR_FILE_NOT_FOUND;
        hardErrorsOffDuringProbe = true;
        clock = {1, 0, 0, 0, 20, 12, 2026, 0, 0};
        Host.DosQueryPathInfo = FakeQueryPathInfo;
        Host.DosFindFirst = FakeFindFirst;
        Host.DosGetDateTime = FakeClock;
    }
};

std::string Temp(const std::vector<fake::Arg>& args) {
    const fake::CallResult r = fake::Call(SYSTEMPFILENAME, args);
    EXPECT_EQ(r.code, 0u);
    return r.text;
}

TEST(TempName, SeededFromTheClock) {
    Probe p;
    // t = 360000 hundredths, seed 360000 * 1664525 + 1 = 2228545857 (mod 2^32).
    EXPECT_EQ(Temp({"T???.TMP"}), "T857.TMP");
    EXPECT_EQ(Temp({"A?B??"}), "A8B57");
    EXPECT_EQ(Temp({"x?"}), "x7");
    EXPECT_EQ(Temp({"?????"}), "45857");
    clock = {23, 59, 59, 99, 1, 1, 2026, 0, 0};  // t = 8639999: the seed wraps
    EXPECT_EQ(Temp({"????"}), std::to_string((8639999u * 1664525u + 1u) % 10000));
    EXPECT_EQ(probes.size(), 5u);
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(hardErrorsOffDuringProbe);
    EXPECT_FALSE(linux_host::HardErrorsDisabled());
}

TEST(TempName, ProbesAscendWithWrapAround) {
    Probe p;
    taken = {"n7", "n8", "n9", "n0", "n1"};
    missingCode = ERROR_NO_MORE_FILES;
    EXPECT_EQ(Temp({"n?"}), "n2");
    EXPECT_EQ(probes, (std::vector<std::string>{"n7", "n8", "n9", "n0", "n1", "n2"}));
}

TEST(TempName, EveryNameTakenGivesTheEmptyStringAfterExactlyMProbes) {
    Probe p;
    for (int i = 0; i < 100; ++i) taken.insert("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(Temp({"f??"}), "");
    ASSERT_EQ(probes.size(), 100u);
    EXPECT_EQ(probes.front(), "f57");
    EXPECT_EQ(probes[43], "f00");
    EXPECT_EQ(probes.back(), "f56");
    EXPECT_EQ(std::set<std::string>(probes.begin(), probes.end()).size(), 100u);
    EXPECT_EQ(searches, 0);
}

TEST(TempName, AnyOtherCodeStopsAtTheFirstProbe) {
    Probe p;
    missingCode = ERROR_PATH_NOT_FOUND;
    EXPECT_EQ(Temp({"nodir/t???"}), "");
    EXPECT_EQ(probes, (std::vector<std::string>{"nodir/t857"}));
}

TEST(TempName, NoFilterPositionOrSixProbeNothing) {
    Probe p;
    EXPECT_EQ(Temp({"plain.tmp"}), "");
    EXPECT_EQ(Temp({"??????"}), "");
    EXPECT_EQ(Temp({"t?", "#"}), "");
    EXPECT_TRUE(probes.empty());
}

TEST(TempName, TheFilterArgument) {
    Probe p;
    EXPECT_EQ(Temp({"x##?", "#"}), "x57?");
    EXPECT_EQ(Temp({"t?", fake::Omitted}), "t7");
    const std::vector<std::vector<fake::Arg>> invalid = {
        {},
        {""},
        {fake::Omitted},
        {"t?", ""},
        {"t?", "ab"},
        {"t?", "?", "x"},
        {std::string("t?\0x", 4)},
        {std::string(512, 'x') + "?"},
    };
    for (const auto& args : invalid) EXPECT_EQ(fake::Call(SYSTEMPFILENAME, args).code, 40u);
    EXPECT_EQ(Temp({std::string(511, 'x') + "?"}), std::string(511, 'x') + "7");
}

TEST(TempName, ATemplateLongerThanTheBufferGetsABufferOfItsLength) {
    Probe p;
    const std::string pattern = std::string(299, 'p') + "?";
    const fake::CallResult r = fake::Call(SYSTEMPFILENAME, {pattern}, 256);
    EXPECT_TRUE(r.newBuffer);
    EXPECT_EQ(r.text, std::string(299, 'p') + "7");
    EXPECT_FALSE(fake::Call(SYSTEMPFILENAME, {"t?"}, 2).newBuffer);
    Host.DosAllocMem = [](void**, std::uint64_t, std::uint32_t) -> APIRET { return ERROR_NOT_ENOUGH_MEMORY; };
    EXPECT_EQ(fake::Call(SYSTEMPFILENAME, {pattern}, 256).text, "2");
}

}  // namespace

namespace {

// The real probe: a name is free only when nothing at all is there, and the
// template's '*' and '?' outside the filter positions are plain characters.
TEST(TempName, TheProbeLooksTheNameUpLiterally) {
    scratch::TempDir dir;
    fake::HostSwap swap;
    Host.DosGetDateTime = FakeClock;
    clock = {1, 0, 0, 0, 20, 12, 2026, 0, 0};  // starts at 7 with one position
    // Names a pattern "*7" would match, but no entry named "*7".
    for (char i = '0'; i <= '9'; ++i) dir.File(std::string("a") + i);
    EXPECT_EQ(Temp({dir.path + "/*#", "#"}), dir.path + "/*7");
    EXPECT_EQ(Temp({dir.path + "/??#", "#"}), dir.path + "/??7");
    // Any entry takes its name: a file, a directory, a dangling link.
    dir.File("n7");
    dir.Dir("n8");
    ASSERT_EQ(symlink("nowhere", (dir.path + "/n9").c_str()), 0);
    EXPECT_EQ(Temp({dir.path + "/n?"}), dir.path + "/n0");
    EXPECT_EQ(Temp({dir.path + "/missing/n?"}), "");
}

}  // namespace
