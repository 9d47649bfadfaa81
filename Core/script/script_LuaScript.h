// LuaScript: one Lua chunk delivered in a package (class "LuaScript", payload version 9), kept in the pool
// the script environment registers with the ResourceCache while it is initialised, found by name and run
// on the main state as often as asked (running does not consume it).
//
// Payload, after the 20-byte record header:
//   u32 S (the stream's byte order), then S bytes of Lua 5.2 source text.
// S is checked against the bytes that remain before anything is allocated. Scripts load as text only: Lua
// does not verify binary chunks, so a chunk that starts with ESC (a compiled chunk) is refused with an error
// naming the resource, and the environment runs the text in Lua's text mode. A refused record leaves what
// the script held before; a new resource whose record is refused is not kept by the pool. Messages go to
// "LuaScript". Main thread only.
#pragma once

#include "Core/ct/Handle.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Core/str/FixedString.h"

class LuaScript : public VersionedResource {
public:
    static constexpr const char* ClassName = "LuaScript";
    static constexpr u8 Version = 9;
    // Handle::create's class number of scripts.
    static constexpr u32 HandleType = 1;

    explicit LuaScript(const char* name);
    // Frees the chunk and gives the handle back.
    ~LuaScript() override;

    // Runs the chunk on the main state (chunk name "expression"); false without a chunk. Errors in the
    // script are logged by the environment and leave the result true.
    bool execute();
    // The handle value of the script of that name, or 0 when there is none (the cache says so). Resolve it
    // with Handle::get and check the result.
    static u32 find_handle(const char* name);

    const u8* chunk() const { return _chunk; }
    u32 chunk_size() const { return _chunk_size; }
    Handle handle() const { return _handle; }

    // Creates the pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (its scripts are destroyed) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Frees the chunk; the script stays registered, empty.
    bool do_unload() override;

private:
    u8* _chunk = nullptr;
    u32 _chunk_size = 0;
    Handle _handle;
};
