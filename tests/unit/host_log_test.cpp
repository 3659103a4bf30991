// SPDX-License-Identifier: MIT
// The generic log of host calls: every entry of the table wrapped, texts and
// numbers as they were given, handles by the order they first appear, and
// the table put back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/fake_rexx.h"
#include "support/host_log.h"

extern "C" RexxFunctionHandler SYSFILEDELETE, SYSCLS;

namespace {

TEST(HostLog, WrapsEveryEntryOfTheTable) {
    fake::HostSwap swap;
    EXPECT_EQ(host_log::EntryCount() * sizeof(void (*)()), sizeof(HostTable));
    std::set<std::string> names;
    for (std::size_t i = 0; i < host_log::EntryCount(); ++i) names.insert(host_log::EntryName(i));
    EXPECT_EQ(names.size(), host_log::EntryCount());

    const HostTable before = Host;
    host_log::Log log;
    {
        host_log::Scope scope(log);
        // No entry is left as it was: each one now goes through the wrapper.
        const auto* was = reinterpret_cast<const unsigned char*>(&before);
        const auto* now = reinterpret_cast<const unsigned char*>(&Host);
        for (std::size_t i = 0; i < host_log::EntryCount(); ++i)
            EXPECT_NE(std::memcmp(was + i * sizeof(void (*)()), now + i * sizeof(void (*)()), sizeof(void (*)())), 0)
                << host_log::EntryName(i);
    }
    EXPECT_EQ(std::memcmp(&before, &Host, sizeof Host), 0);
}

TEST(HostLog, NotesNamesTextsNumbersAndAnswers) {
    fake::HostSwap swap;
    Host.DosDelete = [](const char*) -> APIRET { return ERROR_FILE_NOT_FOUND; };
    Host.VioScrollDn = [](std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                          const std::uint8_t*, HVIO) -> APIRET { return NO_ERROR; };
    Host.VioSetCurPos = [](std::uint16_t, std::uint16_t, HVIO) -> APIRET { return NO_ERROR; };
    host_log::Log log;
    {
        host_log::Scope scope(log);
        EXPECT_EQ(fake::Call(SYSFILEDELETE, {"a\\b \"c\""}).text, "2");
        EXPECT_EQ(fake::Call(SYSCLS, {}).text, "0");
        EXPECT_EQ(fake::Call(SYSCLS, {"x"}).code, 40u);
    }
    // The failure and the refusal each hand the trace its line.
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"DosDelete(\"a\\x5Cb \\x22c\\x22\") = 2",
                                        "DosTrace(\"SysFileDelete: a\\x5Cb \\x22c\\x22\", 2)",
                                        "VioScrollDn(0, 0, 65535, 65535, 65535, _, 0) = 0", "VioSetCurPos(0, 0, 0) = 0",
                                        "DosTrace(\"SysCls: 1 argument given, it takes none\", 0)"}));
    // Removed, the table is the one below again: nothing more is noted.
    fake::Call(SYSFILEDELETE, {"x"});
    EXPECT_EQ(log.calls.size(), 5u);
}

TEST(HostLog, GivesHandlesByTheOrderTheyFirstAppear) {
    fake::HostSwap swap;
    static HINI next;
    next = 0x7000;
    Host.PrfOpenProfile = [](HAB, const char*) -> HINI { return next++; };
    Host.PrfCloseProfile = [](HINI) { return true; };
    host_log::Log first, second;
    for (host_log::Log* log : {&first, &second}) {
        host_log::Scope scope(*log);
        const HINI a = Host.PrfOpenProfile(0, "one");
        const HINI b = Host.PrfOpenProfile(0, "two");
        Host.PrfCloseProfile(b);
        Host.PrfCloseProfile(a);
    }
    // The handles differ from run to run; the logs do not.
    EXPECT_EQ(first.calls, second.calls);
    // Object handles too, which are as wide as a value: the fuzzer found
    // WinDestroyObject logged with the handle's number.
    static HOBJECT object;
    object = 14;
    Host.WinQueryObject = [](const char*) -> HOBJECT { return object++; };
    Host.WinDestroyObject = [](HOBJECT) { return true; };
    host_log::Log third, fourth;
    for (host_log::Log* log : {&third, &fourth}) {
        host_log::Scope scope(*log);
        Host.WinDestroyObject(Host.WinQueryObject("<X>"));
    }
    EXPECT_EQ(third.calls, fourth.calls);
    EXPECT_EQ(third.calls, (std::vector<std::string>{"WinQueryObject(\"<X>\") = #1", "WinDestroyObject(#1) = 1"}));
    EXPECT_EQ(first.calls,
              (std::vector<std::string>{"PrfOpenProfile(0, \"one\") = #1", "PrfOpenProfile(0, \"two\") = #2",
                                        "PrfCloseProfile(#2) = 1", "PrfCloseProfile(#1) = 1"}));
}

}  // namespace
