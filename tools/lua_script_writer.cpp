#include "tools/lua_script_writer.h"

#include <lua.hpp>

namespace tp25 {

namespace {

int append_chunk(lua_State*, const void* data, size_t size, void* ud) {
    std::vector<u8>* out = static_cast<std::vector<u8>*>(ud);
    const u8* bytes = static_cast<const u8*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return 0;
}

} // namespace

bool lua_script_payload(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    std::vector<u8> chunk;
    if (source.keep_text) {
        chunk = source.bytes;
    } else {
        lua_State* L = luaL_newstate();
        if (!L) {
            error = "no Lua state";
            return false;
        }
        // Loaded from the file as luac loads it (a first line starting with '#' is skipped).
        if (luaL_loadfile(L, source.path.c_str()) != LUA_OK) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot compile";
            lua_close(L);
            return false;
        }
        lua_dump(L, &append_chunk, &chunk);
        lua_close(L);
    }
    if (chunk.size() > 0xFFFFFFFFu) {
        error = "the chunk is larger than 4 GiB";
        return false;
    }
    const u32 size = u32(chunk.size());
    payload = {u8(size), u8(size >> 8), u8(size >> 16), u8(size >> 24)};
    payload.insert(payload.end(), chunk.begin(), chunk.end());
    return true;
}

void register_lua_script_writer() {
    register_file_writer("LuaScript", 9, lua_script_payload);
}

} // namespace tp25
