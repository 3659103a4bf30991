// SPDX-License-Identifier: MIT
// The host table as the library ships it: every entry is the Linux
// implementation behind a shield that lets no exception out. An
// implementation may throw std::bad_alloc anywhere; the shield answers it
// with the entry's own out-of-memory answer. Any other exception is a bug and
// ends the process (the shield is noexcept), rather than reading as a lack of
// memory. It includes the entry headers alone: each family's own and base's
// (the halt watch's and the trace's), in the order of its blocks.
#include "host/host.h"

#include <new>
#include <type_traits>

#include "host/linux/system/system.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/base/name_case.h"
#include "host/linux/desktop/desktop.h"
#include "host/linux/files/files.h"
#include "host/linux/profiles/profiles.h"
#include "host/linux/console/console.h"
#include "host/linux/base/trace.h"

namespace {

template <auto Entry, auto Answer, typename Call = decltype(Entry)>
struct Shielded;

template <auto Entry, auto Answer, typename Result, typename... Args>
struct Shielded<Entry, Answer, Result (*)(Args...)> {
    static Result Call(Args... args) noexcept {
        try {
            return Entry(args...);
        } catch (const std::bad_alloc&) {
            if constexpr (!std::is_void_v<Result>) return Answer;
        }
    }
};

// `Entry` behind its shield; `Answer` is what it gives when memory ran out.
template <auto Entry, auto Answer>
constexpr auto Shield = &Shielded<Entry, Answer>::Call;

// The out-of-memory answers: the code, a failed bool service, no handle, and
// nothing for an entry that gives nothing.
constexpr APIRET NoMemory = ERROR_NOT_ENOUGH_MEMORY;
constexpr std::uintptr_t NoHandle = 0;
enum class Nothing {};

}  // namespace

constexpr HostTable LinuxHost = {
    // Memory, hard errors.
    .DosAllocMem = Shield<linux_host::DosAllocMem, NoMemory>,
    .DosFreeMem = Shield<linux_host::DosFreeMem, NoMemory>,
    .DosError = Shield<linux_host::DosError, NoMemory>,
    // The halt watch.
    .DosBeginHaltWatch = Shield<linux_host::BeginHaltWatch, Nothing{}>,
    .DosEndHaltWatch = Shield<linux_host::EndHaltWatch, Nothing{}>,
    .DosHaltRequested = Shield<linux_host::HaltRequested, false>,
    // The start of a call.
    .DosBeginCall = Shield<linux_host::DosBeginCall, Nothing{}>,
    // Anchor blocks.
    .WinInitialize = Shield<linux_host::WinInitialize, HAB{NoHandle}>,
    .WinQueryAnchorBlock = Shield<linux_host::WinQueryAnchorBlock, HAB{NoHandle}>,
    .WinTerminate = Shield<linux_host::WinTerminate, false>,

    // Files.
    .DosOpen = Shield<linux_host::DosOpen, NoMemory>,
    .DosClose = Shield<linux_host::DosClose, NoMemory>,
    .DosRead = Shield<linux_host::DosRead, NoMemory>,
    .DosQueryFileInfo = Shield<linux_host::DosQueryFileInfo, NoMemory>,
    .DosSetFileInfo = Shield<linux_host::DosSetFileInfo, NoMemory>,

    // File and directory requests.
    .DosDelete = Shield<linux_host::DosDelete, NoMemory>,
    .DosCreateDir = Shield<linux_host::DosCreateDir, NoMemory>,
    .DosDeleteDir = Shield<linux_host::DosDeleteDir, NoMemory>,
    .DosSearchPath = Shield<linux_host::DosSearchPath, NoMemory>,
    .DosGetDateTime = Shield<linux_host::DosGetDateTime, NoMemory>,

    // Directory search.
    .DosFindFirst = Shield<linux_host::DosFindFirst, NoMemory>,
    .DosFindNext = Shield<linux_host::DosFindNext, NoMemory>,
    .DosFindClose = Shield<linux_host::DosFindClose, NoMemory>,
    .DosQueryPathInfo = Shield<linux_host::DosQueryPathInfo, NoMemory>,

    // Drives.
    .DosQueryCurrentDisk = Shield<linux_host::DosQueryCurrentDisk, NoMemory>,
    .DosQueryFSAttach = Shield<linux_host::DosQueryFSAttach, NoMemory>,
    .DosQueryFSInfo = Shield<linux_host::DosQueryFSInfo, NoMemory>,

    // Profiles.
    .PrfQueryProfile = Shield<linux_host::PrfQueryProfile, false>,
    .PrfOpenProfile = Shield<linux_host::PrfOpenProfile, HINI{NoHandle}>,
    .PrfQueryProfileData = Shield<linux_host::PrfQueryProfileData, false>,
    .PrfWriteProfileData = Shield<linux_host::PrfWriteProfileData, false>,
    .PrfCloseProfile = Shield<linux_host::PrfCloseProfile, false>,

    // Messages, system information, sleeping and named pipes.
    .DosGetMessage = Shield<linux_host::DosGetMessage, NoMemory>,
    .DosQuerySysInfo = Shield<linux_host::DosQuerySysInfo, NoMemory>,
    .DosSleep = Shield<linux_host::DosSleep, NoMemory>,
    .DosWaitNPipe = Shield<linux_host::DosWaitNPipe, NoMemory>,
    // Desktop shell.
    .WinSetFileIcon = Shield<linux_host::WinSetFileIcon, false>,
    .WinRegisterObjectClass = Shield<linux_host::WinRegisterObjectClass, false>,
    .WinDeregisterObjectClass = Shield<linux_host::WinDeregisterObjectClass, false>,
    .WinCreateObject = Shield<linux_host::WinCreateObject, HOBJECT{NoHandle}>,
    .WinQueryObject = Shield<linux_host::WinQueryObject, HOBJECT{NoHandle}>,
    .WinSetObjectData = Shield<linux_host::WinSetObjectData, false>,
    .WinDestroyObject = Shield<linux_host::WinDestroyObject, false>,
    .WinEnumObjectClasses = Shield<linux_host::WinEnumObjectClasses, false>,
    // The console.
    .VioScrollDn = Shield<linux_host::VioScrollDn, NoMemory>,
    .VioSetCurPos = Shield<linux_host::VioSetCurPos, NoMemory>,
    .VioGetCurPos = Shield<linux_host::VioGetCurPos, NoMemory>,
    .VioGetCurType = Shield<linux_host::VioGetCurType, NoMemory>,
    .VioSetCurType = Shield<linux_host::VioSetCurType, NoMemory>,
    .VioReadCharStr = Shield<linux_host::VioReadCharStr, NoMemory>,
    .VioGetMode = Shield<linux_host::VioGetMode, NoMemory>,
    .VioWrtTTY = Shield<linux_host::VioWrtTTY, NoMemory>,
    .KbdCharIn = Shield<linux_host::KbdCharIn, NoMemory>,

    // The trace and the module's name.
    .DosTrace = Shield<linux_host::DosTrace, Nothing{}>,
    .DosQueryModuleName = Shield<linux_host::DosQueryModuleName, NoMemory>,
};

constinit HostTable Host = LinuxHost;
