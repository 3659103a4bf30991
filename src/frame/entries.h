// SPDX-License-Identifier: MIT
// The 31 functions of the package, in registration order: the name registered
// with the interpreter (note "SysCurpos"), the exported entry and its ordinal.
// This one list declares the entries and fills FunctionTable; the tests walk
// it too. A row is BUILT when this build of the module contains the function,
// LATER while it does not (its entry is then null, and the interpreter refuses
// to call it, since the module exports no such entry).
#pragma once

#include "frame/rexx_interface.h"

#define VORMELAK_FUNCTIONS(BUILT, LATER)                            \
    BUILT("SysCls", SYSCLS, 1)                                      \
    BUILT("SysCurpos", SYSCURPOS, 2)                                \
    BUILT("SysCurState", SYSCURSTATE, 3)                            \
    BUILT("SysDriveInfo", SYSDRIVEINFO, 4)                          \
    BUILT("SysDriveMap", SYSDRIVEMAP, 5)                            \
    BUILT("SysDropFuncs", SYSDROPFUNCS, 6)                          \
    BUILT("SysFileDelete", SYSFILEDELETE, 7)                        \
    BUILT("SysFileSearch", SYSFILESEARCH, 8)                        \
    BUILT("SysFileTree", SYSFILETREE, 9)                            \
    BUILT("SysGetEA", SYSGETEA, 22)                                 \
    BUILT("SysGetKey", SYSGETKEY, 10)                               \
    BUILT("SysGetMessage", SYSGETMESSAGE, 11)                       \
    BUILT("SysIni", SYSINI, 12)                                     \
    BUILT("SysLoadFuncs", SYSLOADFUNCS, 13)                         \
    BUILT("SysMkDir", SYSMKDIR, 14)                                 \
    BUILT("SysVeskVer", SYSVESKVER, 15)                             \
    BUILT("SysRmDir", SYSRMDIR, 16)                                 \
    BUILT("SysSearchPath", SYSSEARCHPATH, 17)                       \
    BUILT("SysSleep", SYSSLEEP, 18)                                 \
    BUILT("SysTempFileName", SYSTEMPFILENAME, 19)                   \
    BUILT("SysTextScreenRead", SYSTEXTSCREENREAD, 20)               \
    BUILT("SysTextScreenSize", SYSTEXTSCREENSIZE, 21)               \
    BUILT("SysPutEA", SYSPUTEA, 23)                                 \
    BUILT("SysWaitNamedPipe", SYSWAITNAMEDPIPE, 24)                 \
    BUILT("SysSetIcon", SYSSETICON, 25)                             \
    BUILT("SysRegisterObjectClass", SYSREGISTEROBJECTCLASS, 26)     \
    BUILT("SysDeregisterObjectClass", SYSDEREGISTEROBJECTCLASS, 27) \
    BUILT("SysCreateObject", SYSCREATEOBJECT, 28)                   \
    BUILT("SysQueryClassList", SYSQUERYCLASSLIST, 29)               \
    BUILT("SysDestroyObject", SYSDESTROYOBJECT, 30)                 \
    BUILT("SysSetObjectData", SYSSETOBJECTDATA, 31)

// The declarations of the built entries: visible from the module, C names.
#define VORMELAK_DECLARE_ENTRY(registered, entry, ordinal) \
    extern "C" __attribute__((visibility("default"))) RexxFunctionHandler entry;
#define VORMELAK_NO_ENTRY(registered, entry, ordinal)
VORMELAK_FUNCTIONS(VORMELAK_DECLARE_ENTRY, VORMELAK_NO_ENTRY)
#undef VORMELAK_DECLARE_ENTRY
#undef VORMELAK_NO_ENTRY
