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

} // namespace

LuaScript::LuaScript(const char* name) : VersionedResource(name, Channel, Version) {
    Handle::create(_handle, this, HandleType);
}

LuaScript::~LuaScript() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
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
    if (size && chunk[0] == u8(LUA_SIGNATURE[0])) {
        Log::error(Channel, "\"%s\" holds a compiled chunk; scripts load as source text only, record refused\n", name);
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
    s_pool.register_pool(ClassName);
}

void LuaScript::unregister_pool() {
    s_pool.unregister_pool();
}

bool LuaScript::is_pool_registered() {
    return s_pool.registered();
}
