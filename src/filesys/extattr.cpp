// SPDX-License-Identifier: MIT
// SysGetEA and SysPutEA: one named extended attribute of a file, read into a
// REXX variable or written from a REXX string. The value passes unchanged both
// ways; the result is the host's return code in decimal.
#include <cstring>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/stem.h"
#include "host/ea_records.h"
#include "host/file_records.h"

namespace {

// The attribute buffer of a call, holding the FEA2LIST that is read or sent.
constexpr std::uint32_t AttributeBufferSize = 65536;
constexpr std::size_t NameListSize = 300;  // SysGetEA's GEA2LIST
constexpr std::size_t VariableNameSize = 512;
constexpr const char* NameTooLong = "is longer than 255 characters";

constexpr std::uint32_t GetMode =
    OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY;
constexpr std::uint32_t PutMode =
    OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE;

// The longest value that fits the attribute buffer with a name of `nameLength`.
constexpr std::size_t ValueRoom(std::size_t nameLength) { return AttributeBufferSize - FEA2LIST_OVERHEAD - nameLength; }

// Opens an existing file in `mode` and obtains the attribute buffer. On a
// failure the result is set (the open's code, or "2" with the file closed
// again) and the answer is false.
bool OpenWithBuffer(const char* function, const RXSTRING& file, std::uint32_t mode, RXSTRING* result, HFILE* handle,
                    void** buffer) {
    std::uint32_t action = 0;
    const APIRET rc =
        Host.DosOpen(ArgText(file), handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, mode, nullptr);
    if (rc != NO_ERROR) {
        SetTracedCode(result, function, file, rc);
        return false;
    }
    if (Host.DosAllocMem(buffer, AttributeBufferSize, PAG_COMMIT | PAG_WRITE) != NO_ERROR) {
        Host.DosClose(*handle);
        SetCharResult(result, '2');
        return false;
    }
    return true;
}

}  // namespace

ULONG SYSGETEA(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysGetEA", argc, argv};
    if (argc != 3) return RefuseCount(call, "3");
    if (const ULONG n = WithoutText(call, {1, 2, 3})) return RefuseMissing(call, n);
    if (const ULONG n = WithNul(call, {1, 2, 3})) return Refuse(call, n, HoldsNul);
    if (argv[1].strlength > EA_NAME_MAX) return Refuse(call, 2, NameTooLong);

    char variableArea[VariableNameSize];
    StemName variable;
    if (const ULONG refused = PrepareVariable(call, 3, variable, variableArea, sizeof variableArea)) return refused;

    HFILE file = 0;
    void* buffer = nullptr;
    if (!OpenWithBuffer(call.function, argv[0], GetMode, result, &file, &buffer)) return VALID_ROUTINE;

    alignas(GEA2LIST) char nameList[NameListSize];
    auto* names = reinterpret_cast<GEA2LIST*>(nameList);
    const auto nameLength = static_cast<std::uint8_t>(argv[1].strlength);
    names->cbList = nameLength + GEA2LIST_OVERHEAD;
    names->list[0].oNextEntryOffset = 0;
    names->list[0].cbName = nameLength;
    std::memcpy(names->list[0].szName, argv[1].strptr, nameLength);
    names->list[0].szName[nameLength] = 0;

    auto* values = static_cast<FEA2LIST*>(buffer);
    // The room for the answer is the whole buffer, so that the largest value
    // SysPutEA sends (65,523 bytes less the name) reads back.
    values->cbList = AttributeBufferSize;
    EAOP2 request{names, values, 0};
    APIRET rc = Host.DosQueryFileInfo(file, FIL_QUERYEASFROMLIST, &request, sizeof request);
    Host.DosClose(file);
    // A list without an entry: the file system keeps no extended attributes.
    if (values->cbList <= sizeof(std::uint32_t)) rc = ERROR_EAS_NOT_SUPPORTED;
    SetTracedCode(result, call.function, argv[0], rc);

    if (rc == NO_ERROR) {
        FEA2* entry = &values->list[0];
        if (!SetRexxVariable(variable.area, variable.length, FeaValue(entry), entry->cbValue)) {
            Host.DosFreeMem(buffer);
            return Refuse(call, 3, NameRefused);
        }
    }
    Host.DosFreeMem(buffer);
    return VALID_ROUTINE;
}

ULONG SYSPUTEA(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysPutEA", argc, argv};
    if (argc != 3) return RefuseCount(call, "3");
    if (const ULONG n = WithoutText(call, {1, 2})) return RefuseMissing(call, n);
    if (const ULONG n = WithNul(call, {1, 2})) return Refuse(call, n, HoldsNul);
    const std::size_t nameLength = argv[1].strlength;
    const std::size_t valueLength = Present(argv[2]) ? argv[2].strlength : 0;
    if (nameLength > EA_NAME_MAX) return Refuse(call, 2, NameTooLong);
    // The value itself is never shown.
    if (valueLength > ValueRoom(nameLength)) return RefuseValue(call, 3, "is too long for the attribute buffer");

    HFILE file = 0;
    void* buffer = nullptr;
    if (!OpenWithBuffer(call.function, argv[0], PutMode, result, &file, &buffer)) return VALID_ROUTINE;

    auto* values = static_cast<FEA2LIST*>(buffer);
    FEA2* entry = &values->list[0];
    entry->oNextEntryOffset = 0;
    entry->fEA = 0;
    entry->cbName = static_cast<std::uint8_t>(nameLength);
    entry->cbValue = static_cast<std::uint16_t>(valueLength);
    std::memcpy(entry->szName, argv[1].strptr, nameLength);
    entry->szName[nameLength] = 0;
    if (valueLength > 0) std::memcpy(FeaValue(entry), argv[2].strptr, valueLength);
    values->cbList = static_cast<std::uint32_t>(FEA2LIST_OVERHEAD + nameLength + valueLength);

    EAOP2 request{nullptr, values, 0};
    const APIRET rc = Host.DosSetFileInfo(file, FIL_QUERYEASIZE, &request, sizeof request);
    Host.DosClose(file);
    Host.DosFreeMem(buffer);
    SetTracedCode(result, call.function, argv[0], rc);
    return VALID_ROUTINE;
}
