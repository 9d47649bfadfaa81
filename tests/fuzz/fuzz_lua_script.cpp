// Fuzz target of the LuaScript loader. The input is read twice: as a payload behind a record header of
// version 9, and as a whole record of its own. A load may fail; it must not crash, allocate for a size the
// bytes cannot hold or touch memory it does not own. A script that loads holds exactly the chunk its size
// states and never a compiled chunk (one that starts with ESC: Lua does not verify those, and the seeds
// hold two that crash or exhaust its loader); a refused load keeps the chunk it had. What loads is
// compiled, never run, in Lua's text mode as the script environment loads it.
#include "Core/io/io_MemStream.h"
#include "fuzz_Record.h"
#include "Core/script/script_LuaScript.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <vector>

namespace {

// A state of its own for each text, so that every input gives back all it allocates.
void compile(const LuaScript& s) {
    lua_State* L = luaL_newstate();
    if (!L)
        std::abort();
    const int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(s.chunk()), s.chunk_size(), "fuzz", "t");
    if (status != LUA_OK && status != LUA_ERRSYNTAX && status != LUA_ERRMEM)
        std::abort();
    lua_close(L);
}

void check(const LuaScript& s, const u8* payload, size_t size) {
    if (!s.chunk() || 4 + u64(s.chunk_size()) > size || std::memcmp(s.chunk(), payload + 4, s.chunk_size()) != 0)
        std::abort();
    if (s.chunk_size() && s.chunk()[0] == 0x1B)
        std::abort();
    compile(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(LuaScript::Version, data, size);

    LuaScript script("fuzz");
    InMemStream payload(record.data(), u32(record.size()));
    if (script.load(payload))
        check(script, data, size);
    // The same script again from the raw input: a failure keeps what the first load gave.
    const u8* chunk = script.chunk();
    const u32 chunk_size = script.chunk_size();
    InMemStream raw(data, u32(size));
    if (script.load(raw)) {
        if (size >= ResourceHeader::Size)
            check(script, data + ResourceHeader::Size, size - ResourceHeader::Size);
    } else if (script.chunk() != chunk || script.chunk_size() != chunk_size) {
        std::abort();
    }
    return 0;
}
