// Texture: the engine's abstract texture resource (class name "Texture"). The render device makes the
// concrete one (TextureDX9); callers hold a texture by its Texture_ref handle or by pointer.
//
// The Resource operations map onto the texture's own: load reads a compiled "Texture" record, unload
// releases the device objects, the device-object pair releases and restores what a device reset loses,
// and stream-in releases the device objects of a texture whose loading is deferred.
#pragma once

#include "Core/rc/rc_Resource.h"
#include "Driver/video/video_Types.h"

class Texture : public Resource {
public:
    // What a texture is; 0 until it is created.
    enum Type : u32 { typeNone = 0, type1D = 1, type2D = 2, typeCube = 3, typeDepthStencil = 4 };

    explicit Texture(const char* name) : Resource(name) {}
    ~Texture() override = default;

    // Makes the device objects: type, D3DFORMAT, size and level count (0 the full chain, -1 automatic
    // mip-maps). Any objects held before are released first.
    virtual bool create(u32 type, u32 format, u32 width, u32 height, i32 levels) = 0;
    // Makes a one-level render target of a texture that holds nothing yet.
    virtual bool create_render_target(u32 type, u32 format, u32 width, u32 height) = 0;
    // Copies the whole surface into the destination's, filtered linearly.
    virtual bool stretch_rect(Texture_ref dest) = 0;
    // The bytes of a whole level (of a face of a cube texture), rows pitch bytes apart; null when the lock
    // fails (pitch 0). Each lock is paired with its unlock, which answers true.
    virtual void* lock(u32 level, u32* pitch) = 0;
    virtual bool unlock(u32 level) = 0;
    virtual void* lock_face(u32 face, u32 level, u32* pitch) = 0;
    virtual bool unlock_face(u32 face, u32 level) = 0;
    // Writes the texture to a file on the disk: DDS, or TGA for a 32-bit render target.
    virtual bool save(const char*) { return false; }
    virtual bool reserved() { return false; }
};
