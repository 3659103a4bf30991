// SPDX-License-Identifier: MIT
// The fixture of a function's tests against a scripted host: the test's own
// record of the script (a ScriptedHost with the answers of its services) is
// made anew, the interpreter is reset, and over a HostSwap the anchor block,
// the counted memory and the test's own entries are put in place. Every call
// the script answers is noted in its log, in order; at the end no buffer the
// function allocated may be outstanding.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "host/host.h"
#include "support/fake_rexx.h"

namespace fake {

struct ScriptedHost {
    std::vector<std::string> log;
    bool anchorPresent = false;  // WinInitialize gives 0, and WinQueryAnchorBlock 9; else 5
    CountedMemory memory;
};

// `script`: the test's record, a ScriptedHost; `install`: puts the test's own
// entries in place.
template <auto& script, void (*install)()>
class ScriptedHostTest : public ::testing::Test {
  protected:
    HostSwap swap;
    void SetUp() override {
        script = std::remove_cvref_t<decltype(script)>{};
        Rexx().Reset();
        Host.WinInitialize = [](std::uint32_t) -> HAB {
            script.log.push_back("WinInitialize");
            return script.anchorPresent ? 0 : 5;
        };
        Host.WinQueryAnchorBlock = [](HWND) -> HAB {
            script.log.push_back("WinQueryAnchorBlock");
            return 9;
        };
        Host.WinTerminate = [](HAB h) {
            script.log.push_back("WinTerminate " + std::to_string(h));
            return true;
        };
        script.memory.log = &script.log;
        InstallCountedMemory(script.memory);
        install();
    }
    void TearDown() override { EXPECT_EQ(script.memory.outstanding, 0) << "a buffer was not released"; }
};

}  // namespace fake
