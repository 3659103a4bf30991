// SPDX-License-Identifier: MIT
// The 31 functions of the package, in registration order: the name registered
// with the interpreter (note "SysCurpos"), the exported entry and its ordinal.
// This one list declares the entries and fills FunctionTable; the tests walk
// it too.
#pragma once

#include "frame/rexx_interface.h"

// Holds the package's functions as one macro list that takes another macro as its parameter and
// applies it to each row. A user defines a three-parameter macro, passes it in and undefines it
// afterwards, as the declarations below do; each use picks the columns it needs. Row order is
// separate from the ordinals: SysGetEA has 22 but stands between 9 and 10. A new row also needs
// the array size of FunctionTable in src/frame/contract.h raised. Every row but the last must end
// in a backslash, or the list stops there.
#define VORMELAK_FUNCTIONS(ENTRY)                                   \
    ENTRY("SysCls", SYSCLS, 1)                                      \
    ENTRY("SysCurpos", SYSCURPOS, 2)                                \
    ENTRY("SysCurState", SYSCURSTATE, 3)                            \
    ENTRY("SysDriveInfo", SYSDRIVEINFO, 4)                          \
    ENTRY("SysDriveMap", SYSDRIVEMAP, 5)                            \
    ENTRY("SysDropFuncs", SYSDROPFUNCS, 6)                          \
    ENTRY("SysFileDelete", SYSFILEDELETE, 7)                        \
    ENTRY("SysFileSearch", SYSFILESEARCH, 8)                        \
    ENTRY("SysFileTree", SYSFILETREE, 9)                            \
    ENTRY("SysGetEA", SYSGETEA, 22)                                 \
    ENTRY("SysGetKey", SYSGETKEY, 10)                               \
    ENTRY("SysGetMessage", SYSGETMESSAGE, 11)                       \
    ENTRY("SysIni", SYSINI, 12)                                     \
    ENTRY("SysLoadFuncs", SYSLOADFUNCS, 13)                         \
    ENTRY("SysMkDir", SYSMKDIR, 14)                                 \
    ENTRY("SysVeskVer", SYSVESKVER, 15)                             \
    ENTRY("SysRmDir", SYSRMDIR, 16)                                 \
    ENTRY("SysSearchPath", SYSSEARCHPATH, 17)                       \
    ENTRY("SysSleep", SYSSLEEP, 18)                                 \
    ENTRY("SysTempFileName", SYSTEMPFILENAME, 19)                   \
    ENTRY("SysTextScreenRead", SYSTEXTSCREENREAD, 20)               \
    ENTRY("SysTextScreenSize", SYSTEXTSCREENSIZE, 21)               \
    ENTRY("SysPutEA", SYSPUTEA, 23)                                 \
    ENTRY("SysWaitNamedPipe", SYSWAITNAMEDPIPE, 24)                 \
    ENTRY("SysSetIcon", SYSSETICON, 25)                             \
    ENTRY("SysRegisterObjectClass", SYSREGISTEROBJECTCLASS, 26)     \
    ENTRY("SysDeregisterObjectClass", SYSDEREGISTEROBJECTCLASS, 27) \
    ENTRY("SysCreateObject", SYSCREATEOBJECT, 28)                   \
    ENTRY("SysQueryClassList", SYSQUERYCLASSLIST, 29)               \
    ENTRY("SysDestroyObject", SYSDESTROYOBJECT, 30)                 \
    ENTRY("SysSetObjectData", SYSSETOBJECTDATA, 31)

// The declarations of the entries: visible from the module, C names.
#define VORMELAK_DECLARE_ENTRY(registered, entry, ordinal) \
    extern "C" __attribute__((visibility("default"))) RexxFunctionHandler entry;
// RexxFunctionHandler is a function type, so each row declares a function: the first gives SYSCLS.
// The definitions take their C linkage and visibility from these declarations, so a source file
// defining an entry must include this header first, as src/filesys/tempname.cpp does through
// frame/contract.h.
VORMELAK_FUNCTIONS(VORMELAK_DECLARE_ENTRY)
#undef VORMELAK_DECLARE_ENTRY
