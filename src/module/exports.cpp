// The module's export list: the 31 functions in registration order, with their
// upper-case entry names and ordinals. Functions this build does not contain
// have a null entry; the interpreter refuses to register those, since the
// module exports no such entry.
#include "frame/contract.h"

extern "C" {
RexxFunctionHandler SYSDROPFUNCS;
RexxFunctionHandler SYSFILESEARCH;
RexxFunctionHandler SYSLOADFUNCS;
RexxFunctionHandler SYSFILETREE;
RexxFunctionHandler SYSDRIVEINFO;
RexxFunctionHandler SYSDRIVEMAP;
RexxFunctionHandler SYSFILEDELETE;
RexxFunctionHandler SYSMKDIR;
RexxFunctionHandler SYSRMDIR;
RexxFunctionHandler SYSSEARCHPATH;
RexxFunctionHandler SYSTEMPFILENAME;
RexxFunctionHandler SYSGETEA;
RexxFunctionHandler SYSPUTEA;
RexxFunctionHandler SYSINI;
}

const std::array<FunctionEntry, 31> FunctionTable = {{
    {"SysCls", "SYSCLS", 1, nullptr},
    {"SysCurpos", "SYSCURPOS", 2, nullptr},
    {"SysCurState", "SYSCURSTATE", 3, nullptr},
    {"SysDriveInfo", "SYSDRIVEINFO", 4, SYSDRIVEINFO},
    {"SysDriveMap", "SYSDRIVEMAP", 5, SYSDRIVEMAP},
    {"SysDropFuncs", "SYSDROPFUNCS", 6, SYSDROPFUNCS},
    {"SysFileDelete", "SYSFILEDELETE", 7, SYSFILEDELETE},
    {"SysFileSearch", "SYSFILESEARCH", 8, SYSFILESEARCH},
    {"SysFileTree", "SYSFILETREE", 9, SYSFILETREE},
    {"SysGetEA", "SYSGETEA", 22, SYSGETEA},
    {"SysGetKey", "SYSGETKEY", 10, nullptr},
    {"SysGetMessage", "SYSGETMESSAGE", 11, nullptr},
    {"SysIni", "SYSINI", 12, SYSINI},
    {"SysLoadFuncs", "SYSLOADFUNCS", 13, SYSLOADFUNCS},
    {"SysMkDir", "SYSMKDIR", 14, SYSMKDIR},
    {"SysVeskVer", "SYSVESKVER", 15, nullptr},
    {"SysRmDir", "SYSRMDIR", 16, SYSRMDIR},
    {"SysSearchPath", "SYSSEARCHPATH", 17, SYSSEARCHPATH},
    {"SysSleep", "SYSSLEEP", 18, nullptr},
    {"SysTempFileName", "SYSTEMPFILENAME", 19, SYSTEMPFILENAME},
    {"SysTextScreenRead", "SYSTEXTSCREENREAD", 20, nullptr},
    {"SysTextScreenSize", "SYSTEXTSCREENSIZE", 21, nullptr},
    {"SysPutEA", "SYSPUTEA", 23, SYSPUTEA},
    {"SysWaitNamedPipe", "SYSWAITNAMEDPIPE", 24, nullptr},
    {"SysSetIcon", "SYSSETICON", 25, nullptr},
    {"SysRegisterObjectClass", "SYSREGISTEROBJECTCLASS", 26, nullptr},
    {"SysDeregisterObjectClass", "SYSDEREGISTEROBJECTCLASS", 27, nullptr},
    {"SysCreateObject", "SYSCREATEOBJECT", 28, nullptr},
    {"SysQueryClassList", "SYSQUERYCLASSLIST", 29, nullptr},
    {"SysDestroyObject", "SYSDESTROYOBJECT", 30, nullptr},
    {"SysSetObjectData", "SYSSETOBJECTDATA", 31, nullptr},
}};
