// SPDX-License-Identifier: MIT
// Extended attributes over Linux user attributes: the attribute N of a file is
// its extended attribute `user.N`. Values are bytes. Names keep the case they
// were first written in and match without regard to ASCII case, as scripts
// from case-blind systems expect: a name the file lacks in that exact form
// reaches the attribute whose name equals it ignoring case. Both levels act on
// the open descriptor, so a link is followed as opening it was.
#include "host/linux/files/dos_ea.h"

#include <sys/xattr.h>

#include <new>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/linux/base/errno_codes.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr char Prefix[] = "user.";
constexpr std::size_t PrefixLength = sizeof Prefix - 1;
constexpr std::size_t LinuxNameMax = 255;  // of the whole name, prefix included

// The Linux name of attribute `name` (cbName bytes) in `out`; false when it
// cannot be one: empty, holding a NUL, or too long with its prefix.
bool LinuxName(const char* name, std::size_t length, char (&out)[LinuxNameMax + 1]) {
    if (length == 0 || PrefixLength + length > LinuxNameMax || std::memchr(name, 0, length) != nullptr) return false;
    std::memcpy(out, Prefix, PrefixLength);
    std::memcpy(out + PrefixLength, name, length);
    out[PrefixLength + length] = 0;
    return true;
}

// The host's code for a failed attribute call: a name or value the file system
// refuses by its size gives 254, the rest as every other call.
APIRET AttributeCode(int error) {
    if (error == ERANGE || error == E2BIG) return ERROR_INVALID_EA_NAME;
    return CodeFromErrno(error);
}

constexpr std::uint32_t Padded(std::uint32_t length) { return (length + 3) & ~3u; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The name under which the file keeps the attribute `name` (a Linux name):
// that very name when the file has it (or when its attributes cannot be
// listed), else the first in byte order of its attributes whose names equal
// it ignoring ASCII case, else `name` again (a new attribute keeps its case).
void NameAsKept(int fd, char (&name)[LinuxNameMax + 1]) {
    if (Sys.fgetxattr(fd, name, nullptr, 0) >= 0 || errno != ENODATA) return;
    try {
        std::vector<char> list;
        ssize_t length;
        do {
            length = Sys.flistxattr(fd, nullptr, 0);
            if (length <= 0) return;
            list.resize(static_cast<std::size_t>(length));
            length = Sys.flistxattr(fd, list.data(), list.size());
        } while (length < 0 && errno == ERANGE);  // grew meanwhile
        if (length <= 0) return;
        const std::string_view wanted(name);
        std::string_view chosen;
        for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
            const std::string_view kept(list.data() + at);
            at += kept.size() + 1;
            if (kept.starts_with(Prefix) && SameIgnoringCase(kept, wanted) && (chosen.empty() || kept < chosen))
                chosen = kept;
        }
        if (!chosen.empty()) {
            std::memcpy(name, chosen.data(), chosen.size());
            name[chosen.size()] = 0;
        }
    } catch (const std::bad_alloc&) {
        // No memory for the list: the exact name.
    }
}

}  // namespace

// Reads the attributes the GEA2LIST names into the FEA2LIST, whose cbList says
// on entry how many bytes it has room for and on return how many it holds. An
// attribute the file lacks comes back with an empty value; a file system
// without user attributes gives a list without entries (cbList 4).
APIRET QueryEasFromList(int fd, void* info, std::uint32_t size) {
    if (info == nullptr || size < sizeof(EAOP2)) return ERROR_INVALID_PARAMETER;
    auto* eaop = static_cast<EAOP2*>(info);
    GEA2LIST* names = eaop->fpGEA2List;
    FEA2LIST* values = eaop->fpFEA2List;
    if (names == nullptr || values == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t room = values->cbList;
    if (room < sizeof(std::uint32_t)) return ERROR_BUFFER_OVERFLOW;
    auto* const namesBase = reinterpret_cast<char*>(names);
    auto* const valuesBase = reinterpret_cast<char*>(values);

    // Offsets are 64-bit so that no oNextEntryOffset can wrap them.
    std::uint64_t in = sizeof(std::uint32_t);   // offset of the GEA2 being read
    std::uint32_t out = sizeof(std::uint32_t);  // offset of the FEA2 being written
    FEA2* previous = nullptr;
    for (;;) {
        // The entry must lie inside its list: header, name and NUL.
        if (in > names->cbList || names->cbList - in < offsetof(GEA2, szName) + 1) {
            eaop->oError = static_cast<std::uint32_t>(in);
            return ERROR_EA_LIST_INCONSISTENT;
        }
        auto* gea = reinterpret_cast<GEA2*>(namesBase + in);
        if (names->cbList - in < offsetof(GEA2, szName) + gea->cbName + 1u || gea->szName[gea->cbName] != 0) {
            eaop->oError = static_cast<std::uint32_t>(in);
            return ERROR_EA_LIST_INCONSISTENT;
        }
        char name[LinuxNameMax + 1];
        if (!LinuxName(gea->szName, gea->cbName, name)) {
            eaop->oError = static_cast<std::uint32_t>(in);
            return ERROR_INVALID_EA_NAME;
        }

        if (previous != nullptr) {
            out = Padded(out);
            previous->oNextEntryOffset =
                out - static_cast<std::uint32_t>(reinterpret_cast<char*>(previous) - valuesBase);
        }
        const std::uint32_t header = offsetof(FEA2, szName) + gea->cbName + 1u;
        if (out > room || room - out < header) return ERROR_BUFFER_OVERFLOW;
        auto* fea = reinterpret_cast<FEA2*>(valuesBase + out);
        std::uint32_t valueRoom = room - out - header;
        if (valueRoom > UINT16_MAX) valueRoom = UINT16_MAX;
        ssize_t got = Sys.fgetxattr(fd, name, valuesBase + out + header, valueRoom);
        if (got < 0 && errno == ENODATA) {
            char kept[LinuxNameMax + 1];
            std::memcpy(kept, name, sizeof kept);
            NameAsKept(fd, kept);
            if (std::strcmp(kept, name) != 0) got = Sys.fgetxattr(fd, kept, valuesBase + out + header, valueRoom);
            else errno = ENODATA;
        }
        std::uint16_t cbValue = 0;
        if (got >= 0) {
            cbValue = static_cast<std::uint16_t>(got);
        } else if (errno == ENOTSUP) {
            values->cbList = sizeof(std::uint32_t);
            return NO_ERROR;
        } else if (errno == ERANGE) {
            return ERROR_BUFFER_OVERFLOW;  // the name was checked: the value does not fit
        } else if (errno != ENODATA) {
            eaop->oError = static_cast<std::uint32_t>(in);
            return AttributeCode(errno);
        }
        fea->oNextEntryOffset = 0;
        fea->fEA = 0;
        fea->cbName = gea->cbName;
        fea->cbValue = cbValue;
        std::memcpy(fea->szName, gea->szName, gea->cbName + 1u);
        out += header + cbValue;
        previous = fea;

        if (gea->oNextEntryOffset == 0) break;
        // A next entry lies after this one, never over it.
        if (gea->oNextEntryOffset < offsetof(GEA2, szName) + gea->cbName + 1u) {
            eaop->oError = static_cast<std::uint32_t>(in);
            return ERROR_EA_LIST_INCONSISTENT;
        }
        in += gea->oNextEntryOffset;
    }
    values->cbList = out;
    return NO_ERROR;
}

// Sets the attributes of the FEA2LIST in order; an empty value removes the
// attribute (one the file lacks is no error). On a failure oError is the
// offset of the entry that failed; the entries before it are set.
APIRET SetEas(int fd, void* info, std::uint32_t size) {
    if (info == nullptr || size < sizeof(EAOP2)) return ERROR_INVALID_PARAMETER;
    auto* eaop = static_cast<EAOP2*>(info);
    FEA2LIST* list = eaop->fpFEA2List;
    if (list == nullptr) return ERROR_INVALID_PARAMETER;
    const std::uint32_t length = list->cbList;
    if (length == sizeof(std::uint32_t)) return NO_ERROR;  // nothing to set
    auto* const base = reinterpret_cast<char*>(list);

    std::uint64_t at = sizeof(std::uint32_t);  // 64-bit: no oNextEntryOffset wraps it
    for (;;) {
        if (at > length || length - at < offsetof(FEA2, szName) + 1) {
            eaop->oError = static_cast<std::uint32_t>(at);
            return ERROR_EA_LIST_INCONSISTENT;
        }
        auto* fea = reinterpret_cast<FEA2*>(base + at);
        const std::uint32_t entry = offsetof(FEA2, szName) + fea->cbName + 1u + fea->cbValue;
        if (length - at < entry || fea->szName[fea->cbName] != 0) {
            eaop->oError = static_cast<std::uint32_t>(at);
            return ERROR_EA_LIST_INCONSISTENT;
        }
        char name[LinuxNameMax + 1];
        if (!LinuxName(fea->szName, fea->cbName, name)) {
            eaop->oError = static_cast<std::uint32_t>(at);
            return ERROR_INVALID_EA_NAME;
        }
        NameAsKept(fd, name);
        const int done =
            fea->cbValue == 0 ? Sys.fremovexattr(fd, name) : Sys.fsetxattr(fd, name, FeaValue(fea), fea->cbValue, 0);
        if (done != 0 && !(fea->cbValue == 0 && errno == ENODATA)) {
            eaop->oError = static_cast<std::uint32_t>(at);
            return AttributeCode(errno);
        }
        if (fea->oNextEntryOffset == 0) return NO_ERROR;
        if (fea->oNextEntryOffset < entry) {
            eaop->oError = static_cast<std::uint32_t>(at);
            return ERROR_EA_LIST_INCONSISTENT;
        }
        at += fea->oNextEntryOffset;
    }
}

}  // namespace linux_host
