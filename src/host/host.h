// SPDX-License-Identifier: MIT
// The host services: every service the library calls is an entry of one table
// (`Host`), each pointing at its implementation in src/host/linux/. Tests
// replace single entries to observe calls or inject faults, then restore them.
// This header, the record headers beside it and the table are all the library
// above the host sees; nothing Linux-specific is declared here.
//
// No exception leaves a host entry: the table as the library ships it
// (`LinuxHost`) puts each implementation behind a noexcept shield that answers
// std::bad_alloc with the entry's out-of-memory answer (ERROR_NOT_ENOUGH_MEMORY,
// false, no handle); any other exception is a bug and ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

using APIRET = std::uint32_t;
using HAB = std::uintptr_t;  // windowing anchor block
using HWND = std::uintptr_t;
using HFILE = std::intptr_t;  // file handle

// Return codes, as the host defines them.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_DRIVE = 15;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_WRITE_PROTECT = 19;
constexpr APIRET ERROR_GEN_FAILURE = 31;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_BAD_NET_NAME = 67;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_SEM_TIMEOUT = 121;
constexpr APIRET ERROR_NO_VOLUME_LABEL = 125;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_BAD_PIPE = 230;
constexpr APIRET ERROR_INVALID_EA_NAME = 254;
constexpr APIRET ERROR_EAS_NOT_SUPPORTED = 282;
constexpr APIRET ERROR_MR_MID_NOT_FOUND = 317;
constexpr APIRET ERROR_MR_UN_ACC_MSGF = 318;

// DosAllocMem flags.
constexpr std::uint32_t PAG_WRITE = 0x0002;
constexpr std::uint32_t PAG_COMMIT = 0x0010;

// DosError switches.
constexpr std::uint32_t FERR_DISABLEHARDERR = 0x0000;
constexpr std::uint32_t FERR_ENABLEHARDERR = 0x0001;

// The desktop window, whose anchor block WinQueryAnchorBlock gives.
constexpr HWND HWND_DESKTOP = 1;

// Records laid out in the record headers beside this one.
struct DATETIME;
struct FSQBUFFER2;
struct PRFPROFILE;
struct MessageInsert;
using HINI = std::intptr_t;

// Records of the desktop shell, laid out in host/desktop_records.h.
struct ICONINFO;
struct OBJCLASS;
using HOBJECT = std::uint32_t;
// Console records (host/console_records.h); video and keyboard handles.
struct VIOCURSORINFO;
struct VIOMODEINFO;
struct KBDKEYINFO;
using HVIO = std::uint16_t;
using HKBD = std::uint16_t;

struct HostTable {
    // Memory. Memory from DosAllocMem may be handed to the interpreter with a result.
    APIRET (*DosAllocMem)(void** address, std::uint64_t size, std::uint32_t flags);
    APIRET (*DosFreeMem)(void* address);

    // Hard errors: there are no pop-ups on this host; the switch is only kept.
    APIRET (*DosError)(std::uint32_t flags);

    // The halt watch, held around a call that can take long: while it is held,
    // a halt signal that reaches the interpreter (Ctrl-C and the like, whose
    // handling by the interpreter still happens) makes DosHaltRequested true,
    // so that the call can stop where it is, finish as usual and return; the
    // interpreter then halts the script. Holds nest; each begin has one end.
    void (*DosBeginHaltWatch)();
    void (*DosEndHaltWatch)();
    bool (*DosHaltRequested)();

    // A call of the package's functions starts: what the host keeps for the
    // length of one call (the directories read to find names in any case) is
    // let go. Every function calls it first, through its Invocation.
    void (*DosBeginCall)();

    // Windowing anchor blocks, one per thread.
    HAB (*WinInitialize)(std::uint32_t options);
    HAB (*WinQueryAnchorBlock)(HWND window);
    bool (*WinTerminate)(HAB anchor);

    // Files (records and constants in host/file_records.h). `eaop` is the extended
    // attribute buffer of the open, unused by the library (null).
    APIRET(*DosOpen)
    (const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size, std::uint32_t attribute,
     std::uint32_t openFlags, std::uint32_t openMode, void* eaop);
    APIRET (*DosClose)(HFILE handle);
    APIRET (*DosRead)(HFILE handle, void* buffer, std::uint32_t length, std::uint32_t* actual);
    APIRET (*DosQueryFileInfo)(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);
    APIRET (*DosSetFileInfo)(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);

    // File and directory requests (records in host/request_records.h). Names may be in
    // native or drive form.
    APIRET (*DosDelete)(const char* name);
    APIRET (*DosCreateDir)(const char* name, void* eaop);
    APIRET (*DosDeleteDir)(const char* name);
    // The full name of the first entry named `name` along `path`; `buffer` holds
    // the empty text when none is found.
    APIRET(*DosSearchPath)
    (std::uint32_t control, const char* path, const char* name, char* buffer, std::uint32_t size);
    APIRET (*DosGetDateTime)(DATETIME* now);

    // Directory search (records in host/file_records.h). `handle` is HDIR_CREATE on the
    // first call: the host hands out a new one. Entries come in byte order of
    // their names; full names keep the form of the name asked for.
    APIRET(*DosFindFirst)
    (const char* spec, std::uintptr_t* handle, std::uint32_t attributes, void* buffer, std::uint32_t size,
     std::uint32_t* count, std::uint32_t level);
    APIRET (*DosFindNext)(std::uintptr_t handle, void* buffer, std::uint32_t size, std::uint32_t* count);
    APIRET (*DosFindClose)(std::uintptr_t handle);
    // FIL_QUERYFULLNAME: the full name of `name`. FIL_STANDARD: the FILESTATUS3
    // of the entry `name` names, taken literally (no wildcards): 0 for an entry
    // of any kind, a dangling link included, 2 or 3 when there is none.
    APIRET (*DosQueryPathInfo)(const char* name, std::uint32_t level, void* buffer, std::uint32_t size);

    // Drives (records in host/drive_records.h). Drive numbers are 1 for A: to 26 for
    // Z:; 0 is the current drive.
    APIRET (*DosQueryCurrentDisk)(std::uint32_t* current, std::uint32_t* map);
    APIRET(*DosQueryFSAttach)
    (const char* device, std::uint32_t ordinal, std::uint32_t level, FSQBUFFER2* buffer, std::uint32_t* length);
    APIRET (*DosQueryFSInfo)(std::uint32_t drive, std::uint32_t level, void* buffer, std::uint32_t size);

    // Profiles (records in host/profile_records.h). A query with a null
    // application lists the applications, with a null key the keys of the
    // application, as NUL-terminated names ended by an empty one. A write with
    // a null key deletes the application, with null data and length 0 the key.
    bool (*PrfQueryProfile)(HAB anchor, PRFPROFILE* profile);
    HINI (*PrfOpenProfile)(HAB anchor, const char* name);
    bool (*PrfQueryProfileData)(HINI profile, const char* application, const char* key, void* buffer,
                                std::uint32_t* size);
    bool (*PrfWriteProfileData)(HINI profile, const char* application, const char* key, const void* data,
                                std::uint32_t length);
    bool (*PrfCloseProfile)(HINI profile);

    // Messages, system information, sleeping and named pipes (records in
    // host/system_records.h). DosGetMessage sets `*length` on every outcome:
    // a missing file or number still leaves a text saying so.
    APIRET(*DosGetMessage)
    (const MessageInsert* inserts, std::uint32_t count, char* buffer, std::uint32_t size, std::uint32_t number,
     const char* file, std::uint32_t* length);
    APIRET (*DosQuerySysInfo)(std::uint32_t first, std::uint32_t last, void* buffer, std::uint32_t size);
    // Any length of time: the count is 64-bit, so no delay wraps.
    APIRET (*DosSleep)(std::uint64_t milliseconds);
    APIRET (*DosWaitNPipe)(const char* name, std::uint32_t timeout);
    // Desktop shell objects (records in host/desktop_records.h). Setup strings
    // arrive with their length, so the shell sees every byte a script gave.
    bool (*WinSetFileIcon)(const char* file, const ICONINFO* icon);
    bool (*WinRegisterObjectClass)(const char* className, const char* moduleName);
    bool (*WinDeregisterObjectClass)(const char* className);
    HOBJECT(*WinCreateObject)
    (const char* className, const char* title, const char* setup, std::size_t setupLength, const char* location,
     std::uint32_t flags);
    HOBJECT (*WinQueryObject)(const char* identifier);
    bool (*WinSetObjectData)(HOBJECT object, const char* setup, std::size_t setupLength);
    bool (*WinDestroyObject)(HOBJECT object);
    // With a null buffer: the size in bytes the whole list needs, in *size.
    // With a buffer of *size bytes: the records that fit, the first at its start.
    bool (*WinEnumObjectClasses)(OBJCLASS* buffer, std::uint32_t* size);
    // The console (records in host/console_records.h): the screen, cursor and
    // keyboard of the controlling terminal, handle 0. Rows and columns count
    // from 0 at the top left.
    APIRET(*VioScrollDn)
    (std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right, std::uint16_t lines,
     const std::uint8_t* cell, HVIO handle);
    APIRET (*VioSetCurPos)(std::uint16_t row, std::uint16_t column, HVIO handle);
    APIRET (*VioGetCurPos)(std::uint16_t* row, std::uint16_t* column, HVIO handle);
    APIRET (*VioGetCurType)(VIOCURSORINFO* info, HVIO handle);
    APIRET (*VioSetCurType)(const VIOCURSORINFO* info, HVIO handle);
    // Reads `*count` cells from row, column on, running on into the rows below,
    // as their characters' UTF-8 bytes; never more than `size` bytes and never
    // a character in part. `*count` then holds the number of bytes placed.
    APIRET(*VioReadCharStr)
    (char* buffer, std::uint32_t size, std::uint16_t* count, std::uint16_t row, std::uint16_t column, HVIO handle);
    APIRET (*VioGetMode)(VIOMODEINFO* info, HVIO handle);
    APIRET (*VioWrtTTY)(const char* text, std::uint16_t length, HVIO handle);
    // One keystroke; `wait` is IO_WAIT (block until one comes) or IO_NOWAIT.
    APIRET (*KbdCharIn)(KBDKEYINFO* key, std::uint16_t wait, HKBD handle);

    // The trace, asked for with VORMELAK_TRACE: one line, `text` (one line,
    // without its end), followed for a code other than NO_ERROR by ": CODE,
    // MEANING" and the system's reason when the code came from one. Not asked
    // for, or not writable, nothing happens.
    void (*DosTrace)(const char* text, APIRET code);
    // The module name under which the interpreter loaded this library, as
    // SysLoadFuncs registers the functions: "oldpack" for the file
    // liboldpack.so. ERROR_FILE_NOT_FOUND when the library's file is not
    // known by such a name, ERROR_BUFFER_OVERFLOW when it does not fit `size`
    // bytes with its NUL.
    APIRET (*DosQueryModuleName)(char* buffer, std::uint32_t size);
};

extern HostTable Host;

// The table as the library ships it; tests restore from it.
extern const HostTable LinuxHost;
