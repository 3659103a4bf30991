// The host table as the library ships it: every entry is the Linux implementation.
#include "host/host.h"
#include "host/linux/files/dos_drives.h"
#include "host/linux/files/dos_files.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/system/dos_memory.h"
#include "host/linux/system/dos_messages.h"
#include "host/linux/system/dos_pipes.h"
#include "host/linux/files/dos_requests.h"
#include "host/linux/files/dos_search.h"
#include "host/linux/system/dos_system.h"
#include "host/linux/profiles/prf_profiles.h"
#include "host/linux/desktop/win_anchor.h"
#include "host/linux/desktop/win_desktop.h"
#include "host/linux/console/kbd_keys.h"
#include "host/linux/console/vio_screen.h"
#include "host/linux/console/vio_text.h"

constexpr HostTable LinuxHost = {
    // Memory, hard errors, anchor blocks.
    .DosAllocMem = linux_host::DosAllocMem,
    .DosFreeMem = linux_host::DosFreeMem,
    .DosError = linux_host::DosError,
    // The halt watch.
    .DosBeginHaltWatch = linux_host::BeginHaltWatch,
    .DosEndHaltWatch = linux_host::EndHaltWatch,
    .DosHaltRequested = linux_host::HaltRequested,
    .WinInitialize = linux_host::WinInitialize,
    .WinQueryAnchorBlock = linux_host::WinQueryAnchorBlock,
    .WinTerminate = linux_host::WinTerminate,

    // Files.
    .DosOpen = linux_host::DosOpen,
    .DosClose = linux_host::DosClose,
    .DosRead = linux_host::DosRead,
    .DosQueryFileInfo = linux_host::DosQueryFileInfo,
    .DosSetFileInfo = linux_host::DosSetFileInfo,

    // File and directory requests.
    .DosDelete = linux_host::DosDelete,
    .DosCreateDir = linux_host::DosCreateDir,
    .DosDeleteDir = linux_host::DosDeleteDir,
    .DosSearchPath = linux_host::DosSearchPath,
    .DosGetDateTime = linux_host::DosGetDateTime,

    // Directory search.
    .DosFindFirst = linux_host::DosFindFirst,
    .DosFindNext = linux_host::DosFindNext,
    .DosFindClose = linux_host::DosFindClose,
    .DosQueryPathInfo = linux_host::DosQueryPathInfo,

    // Drives.
    .DosQueryCurrentDisk = linux_host::DosQueryCurrentDisk,
    .DosQueryFSAttach = linux_host::DosQueryFSAttach,
    .DosQueryFSInfo = linux_host::DosQueryFSInfo,

    // Profiles.
    .PrfQueryProfile = linux_host::PrfQueryProfile,
    .PrfOpenProfile = linux_host::PrfOpenProfile,
    .PrfQueryProfileData = linux_host::PrfQueryProfileData,
    .PrfWriteProfileData = linux_host::PrfWriteProfileData,
    .PrfCloseProfile = linux_host::PrfCloseProfile,

    // Messages, system information, sleeping and named pipes.
    .DosGetMessage = linux_host::DosGetMessage,
    .DosQuerySysInfo = linux_host::DosQuerySysInfo,
    .DosSleep = linux_host::DosSleep,
    .DosWaitNPipe = linux_host::DosWaitNPipe,
    // Desktop shell.
    .WinSetFileIcon = linux_host::WinSetFileIcon,
    .WinRegisterObjectClass = linux_host::WinRegisterObjectClass,
    .WinDeregisterObjectClass = linux_host::WinDeregisterObjectClass,
    .WinCreateObject = linux_host::WinCreateObject,
    .WinQueryObject = linux_host::WinQueryObject,
    .WinSetObjectData = linux_host::WinSetObjectData,
    .WinDestroyObject = linux_host::WinDestroyObject,
    .WinEnumObjectClasses = linux_host::WinEnumObjectClasses,
    // The console.
    .VioScrollDn = linux_host::VioScrollDn,
    .VioSetCurPos = linux_host::VioSetCurPos,
    .VioGetCurPos = linux_host::VioGetCurPos,
    .VioGetCurType = linux_host::VioGetCurType,
    .VioSetCurType = linux_host::VioSetCurType,
    .VioReadCharStr = linux_host::VioReadCharStr,
    .VioGetMode = linux_host::VioGetMode,
    .VioWrtTTY = linux_host::VioWrtTTY,
    .KbdCharIn = linux_host::KbdCharIn,
};

constinit HostTable Host = LinuxHost;
