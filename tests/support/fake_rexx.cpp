// SPDX-License-Identifier: MIT
#include "support/fake_rexx.h"

#include <cstdlib>
#include <cstring>

namespace fake {

// One interpreter per thread, as each thread of a process runs its own.
Interpreter& Rexx() {
    thread_local Interpreter interpreter;
    return interpreter;
}

void Interpreter::RefuseFrom(int n) {
    // The pool counts a call before it asks this rule, so with n = 3 two calls pass and the third
    // is refused. Calls made since the last Reset count too.
    refuse = [this, n](const std::string&) { return poolCalls >= n; };
}

void Interpreter::Reset() { *this = Interpreter{}; }

CallResult Call(RexxFunctionHandler* entry, const std::vector<Arg>& args, std::size_t bufferSize) {
    std::vector<std::string> storage;
    // The arguments point into these strings. Without the reserve, a growing vector would move
    // them and leave earlier pointers dangling.
    storage.reserve(args.size());
    std::vector<RXSTRING> argv(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An omitted argument has a null pointer; an empty one has length 0 too, but a pointer
        // that is not null.
        if (!args[i]) {
            argv[i] = {0, nullptr};
            continue;
        }
        storage.push_back(*args[i]);
        // Like an interpreter: the text is followed by a NUL.
        argv[i] = {storage.back().size(), storage.back().data()};
    }
    // The filler is not NUL, so an entry that relies on a terminator it did not write shows up.
    // The entry is told `bufferSize`, without the extra byte.
    std::vector<char> buffer(bufferSize + 1, '\x7f');
    RXSTRING result{bufferSize, buffer.data()};
    const ULONG code = entry("TEST", args.size(), argv.data(), "SESSION", &result);
    CallResult out{code, {}, result.strptr != buffer.data()};
    if (result.strptr != nullptr) out.text.assign(result.strptr, result.strlength);
    if (out.newBuffer) Host.DosFreeMem(result.strptr);
    return out;
}

namespace {
// The two lambdas below capture nothing and reach the caller's object through this pointer, so
// that object must outlive their use.
CountedMemory* counted = nullptr;
}  // namespace

void InstallCountedMemory(CountedMemory& memory) {
    counted = &memory;
    Host.DosAllocMem = [](void** p, std::uint64_t size, std::uint32_t flags) -> APIRET {
        if (counted->log != nullptr)
            counted->log->push_back("DosAllocMem " + std::to_string(size) +
                                    (flags == (PAG_COMMIT | PAG_WRITE) ? "" : " bad flags"));
        // Tested after the log entry, so a refused request is still noted, while the outstanding
        // count stays as it was.
        if (counted->fails) return ERROR_NOT_ENOUGH_MEMORY;
        *p = new char[size];
        counted->outstanding += 1;
        return NO_ERROR;
    };
    Host.DosFreeMem = [](void* p) -> APIRET {
        if (counted->log != nullptr) counted->log->push_back("DosFreeMem");
        delete[] static_cast<char*>(p);
        counted->outstanding -= 1;
        return NO_ERROR;
    };
}

}  // namespace fake

extern "C" {

ULONG RexxRegisterFunctionDll(const char* function, const char* module, const char* entry) {
    fake::Rexx().registered.push_back(std::string(function) + "|" + module + "|" + entry);
    return 0;
}

ULONG RexxDeregisterFunction(const char* function) {
    fake::Rexx().deregistered.push_back(function);
    return 0;
}

ULONG RexxVariablePool(SHVBLOCK* request) {
    auto& rexx = fake::Rexx();
    rexx.poolCalls += 1;
    std::string name(request->shvname.strptr, request->shvname.strlength);
    // Other requests count in `poolCalls` but are neither put to the refusal rule nor recorded.
    if (request->shvcode != RXSHV_SET) return 0x80;
    if (rexx.refuse && rexx.refuse(name)) return RXSHV_BADN;
    std::string value(request->shvvalue.strptr, request->shvvalue.strlength);
    rexx.assignments.push_back({name, value});
    rexx.variables[name] = value;
    return 0;
}
}
