#include "Core/DebugManager.h"

#include "Core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

constexpr u32 MaxWalk = 128;

struct Symbol {
    char name[256];
    u64 displacement;
};

// The walk leaves out its own frame and the frames of the public entry point that called it.
__attribute__((noinline)) u32 walk(uintptr_t* out, u32 max, u32 skip) {
    void* frames[MaxWalk];
    const int n = backtrace(frames, int(MaxWalk));
    const u32 first = 2 + skip;
    u32 stored = 0;
    for (u32 i = first; i < u32(n) && stored < max; ++i)
        out[stored++] = reinterpret_cast<uintptr_t>(frames[i]);
    return stored;
}

bool resolve(uintptr_t address, Symbol& symbol) {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_sname)
        return false;
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::snprintf(symbol.name, sizeof(symbol.name), "%s", status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    // Undecorated to the name only: drop the parameter list.
    if (char* paren = std::strchr(symbol.name, '('))
        *paren = 0;
    symbol.displacement = u64(address - reinterpret_cast<uintptr_t>(info.dli_saddr));
    return true;
}

} // namespace

u32 DebugManager::capture_call_stack(uintptr_t* out, u32 max, u32 skip) {
    if (!out || max == 0)
        return 0;
    return walk(out, max, skip);
}

void DebugManager::log_call_stack(u32 max, u32 skip) {
    if (max == 0)
        return;
    uintptr_t frames[MaxWalk];
    const u32 count = walk(frames, max < MaxWalk ? max : MaxWalk, skip);
    static const char rule[] = "----------------------------------------------------------------------";
    for (u32 i = 0; i < count; ++i) {
        Symbol symbol;
        if (resolve(frames[i], symbol))
            Log::print("%s\n%s() +%llX  at\n", rule, symbol.name, static_cast<unsigned long long>(symbol.displacement));
        else
            Log::print("%08llX\n", static_cast<unsigned long long>(frames[i]));
    }
}

void DebugManager::format_call_stack(char* buffer, u32 size, u32 skip) {
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    uintptr_t frames[MaxWalk];
    const u32 count = walk(frames, MaxWalk, skip);
    size_t used = 0;
    char rule[131];
    std::memset(rule, '-', 130);
    rule[130] = 0;
    for (u32 i = 0; i < count; ++i) {
        char piece[512];
        Symbol symbol;
        if (resolve(frames[i], symbol))
            std::snprintf(piece, sizeof(piece), "%s\n%s() +%llX  at\n", rule, symbol.name,
                          static_cast<unsigned long long>(symbol.displacement));
        else
            std::snprintf(piece, sizeof(piece), "%08llX\n", static_cast<unsigned long long>(frames[i]));
        const size_t length = std::strlen(piece);
        // A piece that does not fit adds nothing.
        if (used + length + 1 > size)
            continue;
        std::memcpy(buffer + used, piece, length + 1);
        used += length;
    }
}

bool DebugManager::resolve_address(uintptr_t address, char* function, u32 function_size, char* file, u32 file_size,
                                   u32* line) {
    if (function && function_size)
        function[0] = 0;
    if (file && file_size)
        file[0] = 0;
    if (line)
        *line = 0;
    Symbol symbol;
    if (address == 0 || !resolve(address, symbol))
        return false;
    // Source files and lines need the debug information, which this capture does not read.
    if (function && function_size)
        std::snprintf(function, function_size, "%s", symbol.name);
    return true;
}
