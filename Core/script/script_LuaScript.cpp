#include "Core/rc/rc_OwnedPool.h"
#include "Core/script/script_LuaScript.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/script/script_ScriptEnv.h"

#include <cstring>
#include <lua.hpp>

namespace {

constexpr const char* Channel = LuaScript::ClassName;

OwnedPool<LuaScript> s_pool;

// The fields of a Lua 5.2 binary chunk's header, in order: where each starts and what it is called.
struct HeaderField {
    u32 offset;
    u32 size;
    const char* name;
};
constexpr HeaderField HeaderFields[] = {
    {0, 4, "signature"},    {4, 1, "version"},     {5, 1, "format"},           {6, 1, "byte order"},
    {7, 1, "int size"},     {8, 1, "size_t size"}, {9, 1, "instruction size"}, {10, 1, "number size"},
    {11, 1, "number kind"}, {12, 6, "tail"},
};

// The first bytes lua_dump writes, collected by its writer.
struct HeaderCapture {
    u8 bytes[LuaScript::BinaryHeaderSize] = {};
    u32 size = 0;
};

int capture_header(lua_State*, const void* data, size_t size, void* ud) {
    HeaderCapture* c = static_cast<HeaderCapture*>(ud);
    const u8* in = static_cast<const u8*>(data);
    for (size_t i = 0; i < size && c->size < LuaScript::BinaryHeaderSize; ++i)
        c->bytes[c->size++] = in[i];
    return 0;
}

void* header_alloc(void*, void* block, size_t, size_t new_size) {
    Allocator* allocator = MemoryManager::std_allocator();
    if (new_size == 0) {
        if (block)
            allocator->free(block);
        return nullptr;
    }
    return new_size <= 0xFFFFFFFFu ? allocator->realloc(block, u32(new_size)) : nullptr;
}

// Dumps an empty function on a state of its own and keeps the header.
HeaderCapture take_header() {
    HeaderCapture capture;
    lua_State* L = lua_newstate(&header_alloc, nullptr);
    if (!L) {
        Log::error(Channel, "no Lua state to take the binary chunk header from\n");
        return capture;
    }
    if (luaL_loadbufferx(L, "", 0, "=header", "t") == LUA_OK)
        lua_dump(L, &capture_header, &capture);
    lua_close(L);
    if (capture.size != LuaScript::BinaryHeaderSize)
        Log::error(Channel, "lua_dump wrote a header of %u bytes; binary chunks are refused\n", capture.size);
    return capture;
}

// True when the binary chunk's header is this build's; otherwise the error names the field that differs.
bool binary_header_matches(const char* name, const u8* chunk, u32 size) {
    const u8* own = LuaScript::binary_header();
    for (const HeaderField& f : HeaderFields) {
        if (f.offset + f.size > size) {
            Log::error(Channel, "binary chunk of \"%s\" ends in its header (%u bytes, %s missing)\n", name, size,
                       f.name);
            return false;
        }
        if (std::memcmp(chunk + f.offset, own + f.offset, f.size) == 0)
            continue;
        if (f.size == 1)
            Log::error(Channel, "binary chunk of \"%s\" was made for another platform: %s %u, this build has %u\n",
                       name, f.name, chunk[f.offset], own[f.offset]);
        else
            Log::error(Channel, "binary chunk of \"%s\" was made for another platform: its %s differs\n", name, f.name);
        return false;
    }
    return true;
}

} // namespace

LuaScript::LuaScript(const char* name) : VersionedResource(name, Channel, Version) {
    Handle::create(_handle, this, HandleType);
}

LuaScript::~LuaScript() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

const u8* LuaScript::binary_header() {
    static const HeaderCapture header = take_header();
    return header.bytes;
}

bool LuaScript::load_payload(InStream& stream, const ResourceHeader&) {
    const char* name = this->name().text();
    if (stream.remaining() < 4) {
        Log::error(Channel, "\"%s\" is truncated before its chunk size\n", name);
        return false;
    }
    const u32 size = stream.read_uint32_ordered();
    if (size > stream.remaining()) {
        Log::error(Channel, "\"%s\" states a chunk of %u bytes, but only %u bytes are left\n", name, size,
                   stream.remaining());
        return false;
    }
    // Read aside, so that a refused record leaves the script as it was; an empty chunk still has a block.
    Allocator* allocator = MemoryManager::std_allocator();
    u8* chunk = static_cast<u8*>(allocator->alloc(size ? size : 1));
    if (!chunk) {
        Log::error(Channel, "no memory for the %u chunk bytes of \"%s\"\n", size, name);
        return false;
    }
    if (stream.read(size, chunk) != size) {
        Log::error(Channel, "\"%s\" could not be read\n", name);
        allocator->free(chunk);
        return false;
    }
    if (size && chunk[0] == u8(LUA_SIGNATURE[0]) && !binary_header_matches(name, chunk, size)) {
        allocator->free(chunk);
        return false;
    }
    do_unload();
    _chunk = chunk;
    _chunk_size = size;
    set_system_memory(size);
    return true;
}

bool LuaScript::do_unload() {
    if (_chunk)
        MemoryManager::std_allocator()->free(_chunk);
    _chunk = nullptr;
    _chunk_size = 0;
    set_system_memory(0);
    return true;
}

bool LuaScript::execute() {
    if (!_chunk)
        return false;
    ScriptEnv::Instance()->exec_buffer(_chunk, _chunk_size, "expression");
    return true;
}

const ShortName& LuaScript::class_key() {
    static const ShortName key(ClassName);
    return key;
}

u32 LuaScript::find_handle(const char* name) {
    Resource* found = ResourceCache::Instance()->find(class_key(), HString(name ? name : ""));
    return found ? static_cast<LuaScript*>(found)->_handle.value() : 0;
}

void LuaScript::register_pool() {
    if (s_pool.registered())
        return;
    binary_header();
    s_pool.register_pool(ClassName);
}

void LuaScript::unregister_pool() {
    s_pool.unregister_pool();
}

bool LuaScript::is_pool_registered() {
    return s_pool.registered();
}
